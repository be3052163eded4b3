# The Windows executable's resources (version block, icon group, application
# manifest) and its header's versions. Included by launcher/CMakeLists.txt on
# WIN32, in that folder's scope, after VelmoriaLauncher exists.
find_program(VELMORIA_CONVERT convert PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
find_program(VELMORIA_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

set(velmoria_recursos ${CMAKE_CURRENT_BINARY_DIR}/recursos)
set(velmoria_arte ${CMAKE_CURRENT_SOURCE_DIR}/assets/vyl.png)
# A logo added to or removed from assets/ runs the configure step again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/assets)
if(EXISTS ${velmoria_arte})
    set(velmoria_origem ${velmoria_arte})
else()
    # Without the publisher's logo a plain emblem of the same shape keeps the
    # icon group whole.
    set(velmoria_origem ${velmoria_recursos}/vyl-provisorio.png)
    add_custom_command(OUTPUT ${velmoria_origem}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${velmoria_recursos}
        COMMAND ${VELMORIA_CONVERT} -size 256x256 xc:none -fill "#1d2f4a" -draw "circle 128,128 128,6"
            -fill "#c9a54c" -draw "circle 128,128 128,40" -strip PNG32:${velmoria_origem}
        VERBATIM)
endif()

# Five PNG images, 32 bits a pixel; the largest is 128 wide and 127 high.
set(velmoria_imagens)
foreach(tamanho 16x16 32x32 48x48 64x64 128x127)
    set(imagem ${velmoria_recursos}/icone-${tamanho}.png)
    add_custom_command(OUTPUT ${imagem}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${velmoria_recursos}
        COMMAND ${VELMORIA_CONVERT} ${velmoria_origem} -background none -resize ${tamanho}! -strip
            -define png:exclude-chunks=date,time PNG32:${imagem}
        DEPENDS ${velmoria_origem}
        VERBATIM)
    list(APPEND velmoria_imagens ${imagem})
endforeach()
set(velmoria_icone ${velmoria_recursos}/VelmoriaLauncher.ico)
add_custom_command(OUTPUT ${velmoria_icone}
    COMMAND ${VELMORIA_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/windows/icone.py ${velmoria_icone} ${velmoria_imagens}
    DEPENDS ${velmoria_imagens} ${PROJECT_SOURCE_DIR}/scripts/windows/icone.py
    VERBATIM)
add_custom_target(velmoria_icone DEPENDS ${velmoria_icone})

set(VELMORIA_ICONE ${velmoria_icone})
set(VELMORIA_MANIFESTO ${CMAKE_CURRENT_SOURCE_DIR}/windows/VelmoriaLauncher.manifest)
set(VELMORIA_VERSAO "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
string(REPLACE "." "," VELMORIA_VERSAO_VIRGULAS "${VELMORIA_VERSAO}")
set(VELMORIA_NOME VelmoriaLauncher)
set(VELMORIA_EXE VelmoriaLauncher.exe)
configure_file(windows/recursos.rc.in ${velmoria_recursos}/recursos.rc @ONLY)

target_sources(VelmoriaLauncher PRIVATE ${velmoria_recursos}/recursos.rc)
set_source_files_properties(${velmoria_recursos}/recursos.rc PROPERTIES
    OBJECT_DEPENDS "${velmoria_icone};${VELMORIA_MANIFESTO}")
add_dependencies(VelmoriaLauncher velmoria_icone)
# The header names Windows 6.0 (Vista), as the manifest does; the linker's
# default would be subsystem 5.2 and OS 4.0.
target_link_options(VelmoriaLauncher PRIVATE
    -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0
    -Wl,--major-os-version,6 -Wl,--minor-os-version,0
    # Terminal-Server aware: the system's Windows folder, not a private copy per user.
    -Wl,--tsaware
    # The shipped program carries no symbol table (a third of its size).
    $<$<CONFIG:Release>:-s>)
