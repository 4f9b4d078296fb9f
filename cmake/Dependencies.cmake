# Third-party libraries: Debian packages (pkg-config) on Linux, the vcpkg
# manifest ports with MSVC, and for the mingw-w64 cross build the static
# libraries scripts/build-windows-deps.sh makes from Debian's sources (found
# through pkg-config too, see cmake/mingw-w64-x86_64.cmake). Each is exposed as
# an interface target deps::<name>.
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Boost REQUIRED)

function(velkor_dep name)
  add_library(deps_${name} INTERFACE)
  target_link_libraries(deps_${name} INTERFACE ${ARGN})
  add_library(deps::${name} ALIAS deps_${name})
endfunction()

if(WIN32 AND NOT MINGW)
  find_package(unofficial-sodium CONFIG REQUIRED)
  find_package(unofficial-secp256k1 CONFIG REQUIRED)
  find_package(cryptopp CONFIG REQUIRED)
  velkor_dep(sodium unofficial-sodium::sodium)
  velkor_dep(secp256k1 unofficial::secp256k1)
  velkor_dep(cryptopp cryptopp::cryptopp)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  pkg_check_modules(SECP256K1 REQUIRED IMPORTED_TARGET libsecp256k1)
  pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
  velkor_dep(sodium PkgConfig::SODIUM)
  velkor_dep(secp256k1 PkgConfig::SECP256K1)
  velkor_dep(cryptopp PkgConfig::CRYPTOPP)
  if(MINGW)  # the static library, not the DLL's import declarations
    target_compile_definitions(deps_sodium INTERFACE SODIUM_STATIC)
  endif()
endif()
