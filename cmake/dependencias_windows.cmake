# The Windows side of dependencias.cmake: the static libraries of the prefix
# that scripts/windows/dependencias.sh builds, under the same dep:: names.
# HTTPS and SHA-256 come from the system (WinHTTP, BCrypt), fonts from the
# system's font registry: dep::curl, dep::crypto and dep::fontconfig are empty.
if(NOT WINDEPS_PREFIX)
    message(FATAL_ERROR "WINDEPS_PREFIX is not set: run scripts/windows/dependencias.sh and use the windows preset")
endif()

find_package(Threads REQUIRED)

# Static zlib, else libz.dll.a and a zlib1.dll beside the executable.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
# libzip reads BZip2 members, as Debian's does on Linux; its package names
# BZip2::BZip2 without finding it.
find_package(BZip2 REQUIRED)
# SDL2_image's package asks for these even with its stb backend, which needs neither.
add_library(JPEG::JPEG INTERFACE IMPORTED)
add_library(PNG::PNG INTERFACE IMPORTED)
find_package(SDL2 2.26 REQUIRED CONFIG)
find_package(SDL2_image 2.6 REQUIRED CONFIG)
find_package(SDL2_ttf 2.20 REQUIRED CONFIG)
find_package(libzip 1.7 REQUIRED CONFIG)
find_path(VELMORIA_NLOHMANN_INCLUDE nlohmann/json.hpp REQUIRED)
# The static freetype inflates compressed fonts with zlib, which CMake's
# Freetype::Freetype does not say: without this, zlib may come first on the link line.
set_property(TARGET Freetype::Freetype APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)

# The program's entry is our own main() (SDL2main is not linked).
add_library(dep::sdl2 INTERFACE IMPORTED)
target_link_libraries(dep::sdl2 INTERFACE SDL2::SDL2-static)
target_compile_definitions(dep::sdl2 INTERFACE SDL_MAIN_HANDLED)

add_library(dep::sdl2_image INTERFACE IMPORTED)
target_link_libraries(dep::sdl2_image INTERFACE SDL2_image::SDL2_image-static dep::sdl2)

add_library(dep::sdl2_ttf INTERFACE IMPORTED)
target_link_libraries(dep::sdl2_ttf INTERFACE SDL2_ttf::SDL2_ttf-static dep::sdl2)

add_library(dep::zip INTERFACE IMPORTED)
target_link_libraries(dep::zip INTERFACE libzip::zip ZLIB::ZLIB bcrypt)

add_library(dep::json INTERFACE IMPORTED)
target_include_directories(dep::json INTERFACE ${VELMORIA_NLOHMANN_INCLUDE})

add_library(dep::curl INTERFACE IMPORTED)
add_library(dep::crypto INTERFACE IMPORTED)
add_library(dep::fontconfig INTERFACE IMPORTED)
