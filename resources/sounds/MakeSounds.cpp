// Builds the program's ten short sounds as 16-bit mono WAV files, so that
// nothing recorded has to ship: each is synthesised from a few oscillators.
//   usage: MakeSounds OUTPUT-FOLDER   (writes sound0.wav ... sound9.wav)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;

Samples Render(double seconds, const std::function<double(double)>& f) {
  Samples s(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < s.size(); ++i) s[i] = f(static_cast<double>(i) / kRate);
  return s;
}

// Short fades at both ends avoid clicks.
double Envelope(double t, double length, double attack = 0.005, double release = 0.02) {
  if (t < attack) return t / attack;
  if (t > length - release) return std::max(0.0, (length - t) / release);
  return 1.0;
}

double Square(double phase) { return std::sin(phase) >= 0 ? 1.0 : -1.0; }
double Saw(double phase) { return 2.0 * (phase / (2 * kPi) - std::floor(phase / (2 * kPi) + 0.5)); }

Samples Corkscrew() {  // a squeaky twist rising in pitch, then the cork's pop
  const double len = 0.55;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-1, 1);
  double phase = 0;
  return Render(len, [&](double t) {
    if (t < 0.42) {
      const double f = 600 + 900 * t / 0.42 + 120 * std::sin(2 * kPi * 14 * t);
      phase += 2 * kPi * f / kRate;
      return 0.35 * Square(phase) * (0.6 + 0.4 * std::sin(2 * kPi * 9 * t)) * Envelope(t, 0.42);
    }
    const double u = t - 0.45;
    if (u < 0) return 0.0;
    return 0.9 * noise(rng) * std::exp(-u * 90) + 0.5 * std::sin(2 * kPi * 180 * u) * std::exp(-u * 40);
  });
}

Samples Gurgle() {  // bubbles: short falling blips at random moments
  const double len = 0.9;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<std::pair<double, double>> bubbles;  // start, base frequency
  for (double t = 0; t < len - 0.08; t += 0.03 + 0.07 * u(rng)) bubbles.emplace_back(t, 200 + 300 * u(rng));
  return Render(len, [&](double t) {
    double v = 0;
    for (auto& [start, f] : bubbles) {
      const double d = t - start;
      if (d >= 0 && d < 0.06) v += std::sin(2 * kPi * (f + 900 * d) * d) * std::exp(-d * 50);
    }
    return 0.5 * v * Envelope(t, len);
  });
}

Samples Photocopier() {  // a light bar sweeping: filtered noise swelling and ebbing with a motor hum
  const double len = 1.2;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> noise(-1, 1);
  double low = 0;
  return Render(len, [&](double t) {
    low += 0.08 * (noise(rng) - low);
    const double sweep = std::sin(kPi * t / len);
    return (0.6 * low * sweep + 0.2 * Saw(2 * kPi * 100 * t) * sweep) * Envelope(t, len, 0.05, 0.1);
  });
}

Samples Horn() {  // a two-tone car horn
  const double len = 0.5;
  return Render(len, [&](double t) {
    const double v = 0.5 * Square(2 * kPi * 415 * t) + 0.5 * Square(2 * kPi * 520 * t);
    return 0.35 * v * Envelope(t, len, 0.01, 0.04);
  });
}

Samples Tick() {  // a dry click
  const double len = 0.04;
  return Render(len, [&](double t) { return 0.9 * std::sin(2 * kPi * 2200 * t) * std::exp(-t * 250); });
}

Samples Bell() {  // inharmonic partials with long decays
  const double len = 1.5;
  const double partials[][3] = {{880, 1.0, 2.5}, {1760 * 1.19, 0.5, 3.5}, {880 * 2.76, 0.35, 5}, {880 * 5.4, 0.2, 8}};
  return Render(len, [&](double t) {
    double v = 0;
    for (auto& p : partials) v += p[1] * std::sin(2 * kPi * p[0] * t) * std::exp(-t * p[2]);
    return 0.4 * v * Envelope(t, len, 0.002, 0.05);
  });
}

Samples Foghorn() {  // a low, slightly wavering sawtooth
  const double len = 1.6;
  double phase = 0;
  return Render(len, [&](double t) {
    phase += 2 * kPi * (110 + 1.5 * std::sin(2 * kPi * 5 * t)) / kRate;
    return 0.45 * (0.7 * Saw(phase) + 0.3 * std::sin(phase / 2)) * Envelope(t, len, 0.15, 0.3);
  });
}

Samples Jackhammer() {  // rapid noisy hits, 16 a second
  const double len = 1.0;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> noise(-1, 1);
  return Render(len, [&](double t) {
    const double d = std::fmod(t, 1.0 / 16);
    return 0.8 * noise(rng) * std::exp(-d * 70) * Envelope(t, len);
  });
}

Samples Numbering() {  // dial tones of a short number
  const double len = 0.96;
  const double keys[][2] = {{697, 1209}, {770, 1336}, {852, 1477}, {941, 1336}, {697, 1336}, {852, 1209}};
  return Render(len, [&](double t) {
    const int k = static_cast<int>(t / 0.16);
    const double d = t - k * 0.16;
    if (d > 0.11 || k >= 6) return 0.0;
    return 0.4 * (std::sin(2 * kPi * keys[k][0] * d) + std::sin(2 * kPi * keys[k][1] * d)) * Envelope(d, 0.11);
  });
}

Samples WaitingBeep() {  // one short beep, played each second of a countdown
  const double len = 0.12;
  return Render(len, [&](double t) { return 0.5 * std::sin(2 * kPi * 1000 * t) * Envelope(t, len); });
}

bool WriteWav(const std::string& path, const Samples& s) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  const std::uint32_t bytes = static_cast<std::uint32_t>(s.size() * 2);
  f.write("RIFF", 4);
  u32(36 + bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(bytes);
  for (double v : s) {
    const double c = std::max(-1.0, std::min(1.0, v));
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 30000))));
  }
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  const std::function<Samples()> sounds[] = {Corkscrew, Gurgle,     Photocopier, Horn,      Tick,
                                             Bell,      Foghorn,    Jackhammer,  Numbering, WaitingBeep};
  for (int i = 0; i < 10; ++i) {
    const std::string path = std::string(argv[1]) + "/sound" + std::to_string(i) + ".wav";
    if (!WriteWav(path, sounds[i]())) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
