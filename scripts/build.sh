# Sourced: configures (once) and builds one of the two trees under $VEXA_BUILD.
#   host  native libraries and unit tests, with ASan and UBSan
#   win   the Windows program and its tests, cross-compiled with mingw-w64
vexa_build() {
  local kind=$1 dir=$VEXA_BUILD/$1 src
  src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  if [ ! -f "$dir/build.ninja" ]; then
    if [ "$kind" = win ]; then
      cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-i686.cmake" >/dev/null
    else
      cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
    fi
  fi
  cmake --build "$dir" -j2
}
