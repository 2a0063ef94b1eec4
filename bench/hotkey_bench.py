#!/usr/bin/env python3
"""Hotkey to file: the real VexaCap.exe under Wine, driven from outside.

For each screen size, a virtual display of that size is started, with a
screen-like wallpaper on the Wine desktop. The program runs in a fresh
folder, JPEG then PNG captures; Ctrl+Alt+D is pressed with xdotool and the
time until the capture file is complete on disk is measured (medians of 9).
scrot, timed in the same run on the same screen (the program hidden in the
tray, as it is when it grabs), is the reference. The program writes the
times of its phases when VEXA_TIMELINE names a file.

  hotkey_bench.py OUT_DIR WORK_DIR WALLPAPER.ppm
(run by bench/run.sh inside the Wine environment of scripts/wine-env.sh)
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

RUNS = 9
WAIT_MS = 150  # the program's fixed wait before the grab
SIZES = [(1280, 800), (3840, 2160)]
FORMATS = [("jpeg", 0, "Jpg"), ("png", 2, "Png")]


def winpath(path):
    return subprocess.run(["winepath", "-w", path], capture_output=True, text=True, check=True).stdout.strip()


def free_display():
    for n in range(140, 200):
        if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return n
    raise RuntimeError("no free display number")


def start_display(w, h):
    n = free_display()
    proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", f"{w}x{h}x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=f":{n}")
    for _ in range(100):
        if subprocess.run(["xdpyinfo"], env=env, capture_output=True).returncode == 0:
            return proc, env
        time.sleep(0.1)
    raise RuntimeError(f"Xvfb did not start on :{n}")


def complete(path, ext):
    """True when the file is there and ends as a whole file of its format."""
    try:
        with open(path, "rb") as f:
            f.seek(-12, os.SEEK_END)
            tail = f.read()
    except OSError:
        return False
    return tail.endswith(b"\xff\xd9") if ext == "Jpg" else tail[4:8] == b"IEND"


def wait_for(cond, timeout):
    end = time.time() + timeout
    while time.time() < end:
        if cond():
            return True
        time.sleep(0.0005)
    return False


def median(values):
    return statistics.median(values) if values else float("nan")


def run_program(out_dir, work, env, w, h, fmt_index, ext):
    """Nine captures (after one not counted); key-to-file times and phase times in ms."""
    app = os.path.join(work, f"app-{w}x{h}-{ext}")
    shutil.rmtree(app, ignore_errors=True)
    shutil.copytree(out_dir, app)
    with open(os.path.join(app, "Vexa.Ini"), "w", newline="") as f:
        f.write(f"[CAPTURE]\r\nFORMAT={fmt_index}\r\nDELAI=0\r\nTOCLIP=0\r\n")
    timeline = os.path.join(work, f"timeline-{w}x{h}-{ext}.txt")
    if os.path.exists(timeline):
        os.remove(timeline)
    penv = dict(env, VEXA_TIMELINE=winpath(timeline))
    prog = subprocess.Popen(["wine", "explorer", f"/desktop=vexabench{w},{w}x{h}",
                             winpath(os.path.join(app, "VexaCap.exe"))],
                            env=penv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not wait_for(lambda: os.path.isdir(os.path.join(app, "Captures")), 60):
            raise RuntimeError("the program did not start")
        time.sleep(3)
        totals, marks = [], []
        for i in range(RUNS + 1):
            target = os.path.join(app, "Captures", f"CAPTURE_{i + 1:05d}.{ext}")
            t0 = time.time()
            subprocess.run(["xdotool", "key", "--delay", "0", "ctrl+alt+d"], env=env, check=True)
            if not wait_for(lambda: complete(target, ext), 20):
                raise RuntimeError(f"no capture file {target}")
            t1 = time.time()
            # The program has ended the capture once its phases are written.
            wait_for(lambda: os.path.exists(timeline) and sum(1 for _ in open(timeline)) > i, 20)
            time.sleep(0.4)
            if i == 0:
                continue
            totals.append((t1 - t0) * 1000)
            line = open(timeline).read().splitlines()[i]
            stamps = dict((k, int(v)) for k, v in (p.split("=") for p in line.split()))
            marks.append((t0, t1, stamps))
        size = os.path.getsize(os.path.join(app, "Captures", f"CAPTURE_{RUNS + 1:05d}.{ext}"))
        # Hidden in the tray, as at the grab, for the reference tool.
        subprocess.run(["xdotool", "key", "--delay", "0", "ctrl+alt+k"], env=env, check=True)
        time.sleep(1.5)
        return totals, marks, size
    except BaseException:
        prog.kill()
        raise


def phase_times(marks):
    """Median duration of each phase, in the order the program marked them:
    from the key press to the handler, then from one mark to the next."""
    out = {}
    for t0, t1, stamps in marks:
        previous = t0 * 1e6
        for name, at in sorted(stamps.items(), key=lambda kv: kv[1]):
            out.setdefault(name, []).append((at - previous) / 1000)
            previous = at
        # When the benchmark saw the file, against the program's own mark.
        out.setdefault("file seen after write", []).append(t1 * 1000 - stamps.get("write", t1 * 1e6) / 1000)
    return {k: median(v) for k, v in out.items()}  # dicts keep the order of the marks


def time_scrot(env, work, fmt):
    times = []
    path = os.path.join(work, "scrot." + ("jpg" if fmt == "jpeg" else "png"))
    cmd = ["scrot", "-o"] + (["-q", "80"] if fmt == "jpeg" else []) + [path]
    for _ in range(RUNS):
        s = time.time()
        subprocess.run(cmd, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append((time.time() - s) * 1000)
    return median(times), os.path.getsize(path)


def set_wallpaper(env, work, ppm, w, h):
    bmp = os.path.join(work, f"wall{w}.bmp")
    subprocess.run(["/usr/bin/convert", ppm, "-resize", f"{w}x{h}!", f"BMP3:{bmp}"], check=True)
    for name, value in (("Wallpaper", winpath(bmp)), ("WallpaperStyle", "2"), ("TileWallpaper", "0")):
        subprocess.run(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", name, "/t", "REG_SZ",
                        "/d", value, "/f"], env=env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def main():
    out_dir, work, ppm = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    print(f"{'hotkey to file':26} {'ours ms':>8} {'-150 ms':>8} {'scrot ms':>9} {'ratio':>6}  goal")
    for w, h in SIZES:
        xvfb, env = start_display(w, h)
        try:
            set_wallpaper(env, work, ppm, w, h)
            for fmt, index, ext in FORMATS:
                totals, marks, size = run_program(out_dir, work, env, w, h, index, ext)
                ref, ref_size = time_scrot(env, work, fmt)
                subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
                subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL)
                ours = median(totals)
                beyond = ours - WAIT_MS
                ratio = beyond / ref
                goal = "<= 1.0" if fmt == "jpeg" else "<= 0.5"
                line = (f"hotkey/{w}x{h}/{fmt:5} {ours:8.1f} {beyond:8.1f} {ref:9.1f} {ratio:6.2f}  {goal}"
                        f" (ratio of the time beyond the wait to scrot{' -q 80' if fmt == 'jpeg' else ''})")
                if fmt == "png":
                    line += (f"; size {size / 1024:.0f} KiB, scrot {ref_size / 1024:.0f} KiB,"
                             f" {size / ref_size:.2f}x (goal <= 1.05x)")
                else:
                    line += f"; size {size / 1024:.0f} KiB, scrot {ref_size / 1024:.0f} KiB"
                print(line)
                phases = phase_times(marks)
                print("    phases, medians in ms: " + ", ".join(f"{k} {v:.1f}" for k, v in phases.items()))
                sys.stdout.flush()
        finally:
            subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
            xvfb.kill()
            xvfb.wait()


if __name__ == "__main__":
    main()
