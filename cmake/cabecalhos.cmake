# velmoria_cabecalhos(alvo [PREFIXO pasta]): the include roots of a library of
# launcher/.
#
# Public: a folder of the build tree holding a link to each header directly in
# the library's own folder (under PREFIXO, so "platform/zip.h" keeps its name),
# and nothing else. A library sees its own public headers and those of the
# libraries it links, never another layer's, nor any header in an interno/.
#
# Private: the folder's interno/, for the library's sources and for its own
# tests, which link <alvo>_interno.
function(velmoria_cabecalhos alvo)
    cmake_parse_arguments(C "" "PREFIXO" "" ${ARGN})
    set(raiz ${CMAKE_BINARY_DIR}/cabecalhos/${alvo})
    set(pasta ${raiz}/${C_PREFIXO})
    file(REMOVE_RECURSE ${raiz})
    file(MAKE_DIRECTORY ${pasta})
    # A header added to or removed from the folder runs the configure step again.
    file(GLOB publicos CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(cabecalho IN LISTS publicos)
        cmake_path(GET cabecalho FILENAME nome)
        file(CREATE_LINK ${cabecalho} ${pasta}/${nome} SYMBOLIC COPY_ON_ERROR)
    endforeach()
    target_include_directories(${alvo} PUBLIC ${raiz})

    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/interno)
        target_include_directories(${alvo} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/interno)
        add_library(${alvo}_interno INTERFACE)
        target_include_directories(${alvo}_interno INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/interno)
        target_link_libraries(${alvo}_interno INTERFACE ${alvo})
    endif()
endfunction()
