#!/usr/bin/env bash
# Cross-builds the libraries velkor.exe links (static, x86_64-w64-mingw32) from
# Debian's source packages, so they are the versions the Linux build uses:
# libsecp256k1 (with recovery), libsodium, Crypto++, curl (Schannel, no
# OpenSSL), GLFW and Dear ImGui with its GLFW and OpenGL 3 backends; the
# nlohmann-json and Boost headers are the host's.
#
# The result is cached outside the clone, in a folder keyed by the source
# package versions and this recipe:
#   ${VELKOR_MINGW_CACHE:-~/.cache/velkor-mingw}/<key>/prefix
# A second run (or a fresh clone on the same machine) finds it and builds
# nothing. The last line of stdout is the prefix.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$here/cmake/mingw-w64-x86_64.cmake
triple=x86_64-w64-mingw32
jobs=${VELKOR_JOBS:-2}
cache_root=${VELKOR_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velkor-mingw}
sources=(glfw3 libsecp256k1 libsodium libcrypto++ curl imgui)

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi

# The deb-src entries mirror the binary ones (debian.sources, or the older
# one-line sources.list).
have_sources() { apt-get source --print-uris "${sources[0]}" >/dev/null 2>&1; }
if ! have_sources; then
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $sudo tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/debian-src.list >/dev/null
  fi
  $sudo apt-get update -qq
fi

# Which .dsc apt would fetch for each package names its exact version.
dscs=()
for s in "${sources[@]}"; do
  dsc=$(apt-get source --print-uris "$s" | awk '$2 ~ /\.dsc$/ { print $2; exit }')
  [[ -n "$dsc" ]] || { echo "no source package for $s" >&2; exit 1; }
  dscs+=("$dsc")
done
# Bump when the way the libraries are built changes.
recipe=1
key=$( (printf '%s\n' "${dscs[@]}"; echo "recipe $recipe"; ${triple}-g++-posix --version | head -n1) |
  sha256sum | cut -c1-16)
dir=$cache_root/$key
prefix=$dir/prefix
mkdir -p "$cache_root"

exec 9>"$cache_root/$key.lock"
flock 9  # one build per key at a time; a waiting run then finds it done
if [[ -f "$dir/done" ]]; then
  echo "$prefix"
  exit 0
fi

rm -rf "$dir"
mkdir -p "$dir/src" "$prefix/include" "$prefix/lib/pkgconfig" "$prefix/share/cmake"
printf '%s\n' "${dscs[@]}" >"$dir/versions.txt"
log=$dir/build.log
echo "Cross-building the Windows dependencies into $dir (log: $log)" >&2
exec 3>&2 4>&1 >"$log" 2>&1
trap 'echo "failed; the end of $log:" >&3; tail -n 30 "$log" >&3' ERR

cd "$dir/src"
apt-get source --download-only "${sources[@]}"
for dsc in "${dscs[@]}"; do dpkg-source --no-check -x "$dsc"; done
src_of() { find "$dir/src" -maxdepth 1 -type d -name "$1-*" | head -n1; }

cmake_build() {  # cmake_build <source dir> <build dir> options...
  local s=$1 b=$2
  shift 2
  cmake -S "$s" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELKOR_MINGW_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$b" -j"$jobs"
  cmake --install "$b"
}
autotools_host=(--host=$triple --prefix="$prefix" --enable-static --disable-shared
  CC=$triple-gcc-posix CFLAGS="-O2")

# GLFW
cmake_build "$(src_of glfw3)" "$dir/build-glfw" -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF

# libsecp256k1 with the public-key recovery module
cd "$(src_of libsecp256k1)"
./autogen.sh
./configure "${autotools_host[@]}" --enable-module-recovery --disable-tests --disable-exhaustive-tests \
  --disable-benchmark --disable-examples
make -j"$jobs" && make install

# libsodium (its autogen.sh would download config.guess; autoreconf does not)
cd "$(src_of libsodium)"
autoreconf -fi
./configure "${autotools_host[@]}"
make -j"$jobs" && make install

# curl over Windows' own TLS (Schannel), verifying against the system's store;
# HTTP(S) is all the program speaks.
cmake_build "$(src_of curl)" "$dir/build-curl" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON \
  -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
  -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_UNIX_SOCKETS=OFF

# Crypto++, the whole library; the pkg-config name is Debian's.
cd "$(src_of libcrypto++)"
make -f GNUmakefile -j"$jobs" CXX=$triple-g++-posix AR=$triple-ar RANLIB=$triple-ranlib \
  CXXFLAGS="-DNDEBUG -O2" static
install -d "$prefix/include/cryptopp"
install -m644 ./*.h "$prefix/include/cryptopp/"
install -m644 libcrypto++.a "$prefix/lib/"  # Debian's name for libcryptopp.a
cat >"$prefix/lib/pkgconfig/libcrypto++.pc" <<EOF
prefix=$prefix
Name: libcrypto++
Description: Crypto++ class library (static, mingw-w64)
Version: $(basename "$PWD" | sed "s/^libcrypto++-//")
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lcrypto++
EOF

# Dear ImGui with the backends the program uses, as the CMake package imgui
# (target imgui::imgui, as vcpkg's port names it).
imgui_src=$(src_of imgui)
cat >"$dir/imgui-CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(imgui CXX)
find_package(glfw3 CONFIG REQUIRED)
find_package(OpenGL REQUIRED)
set(s ${IMGUI_SOURCE_DIR})
add_library(imgui STATIC ${s}/imgui.cpp ${s}/imgui_draw.cpp ${s}/imgui_tables.cpp ${s}/imgui_widgets.cpp
  ${s}/imgui_demo.cpp ${s}/misc/cpp/imgui_stdlib.cpp
  ${s}/backends/imgui_impl_glfw.cpp ${s}/backends/imgui_impl_opengl3.cpp)
target_include_directories(imgui PUBLIC $<BUILD_INTERFACE:${s}> $<BUILD_INTERFACE:${s}/backends>
  $<INSTALL_INTERFACE:include/imgui>)
target_link_libraries(imgui PUBLIC glfw OpenGL::GL)
install(TARGETS imgui EXPORT imguiTargets ARCHIVE DESTINATION lib)
install(FILES ${s}/imgui.h ${s}/imconfig.h ${s}/imgui_internal.h ${s}/imstb_rectpack.h ${s}/imstb_textedit.h
  ${s}/imstb_truetype.h ${s}/misc/cpp/imgui_stdlib.h ${s}/backends/imgui_impl_glfw.h
  ${s}/backends/imgui_impl_opengl3.h ${s}/backends/imgui_impl_opengl3_loader.h DESTINATION include/imgui)
install(EXPORT imguiTargets NAMESPACE imgui:: DESTINATION share/cmake/imgui)
file(WRITE ${CMAKE_BINARY_DIR}/imgui-config.cmake
  "include(CMakeFindDependencyMacro)\nfind_dependency(glfw3 CONFIG)\nfind_dependency(OpenGL)\n"
  "include(\${CMAKE_CURRENT_LIST_DIR}/imguiTargets.cmake)\n")
install(FILES ${CMAKE_BINARY_DIR}/imgui-config.cmake DESTINATION share/cmake/imgui)
EOF
mkdir -p "$dir/imgui-project"
cp "$dir/imgui-CMakeLists.txt" "$dir/imgui-project/CMakeLists.txt"
cmake_build "$dir/imgui-project" "$dir/build-imgui" -DIMGUI_SOURCE_DIR="$imgui_src"

# Header-only libraries from the host, reached through the prefix so the cross
# build never searches the host's include folders.
ln -s /usr/include/boost "$prefix/include/boost"
ln -s /usr/include/nlohmann "$prefix/include/nlohmann"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

rm -rf "$dir/src" "$dir"/build-* "$dir/imgui-project"
touch "$dir/done"
exec >&4 2>&3
echo "$prefix"
