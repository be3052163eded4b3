# The compiler's warnings, the same for every target of the project (product,
# tests, tools, demo, benchmark, fuzz targets) and for both compilers. The ci,
# tsan and windows presets make them errors; third-party headers come in as
# system headers, so they never trip that.
option(VELMORIA_AVISOS_COMO_ERROS "Treat the compiler's warnings as errors" OFF)

add_library(velmoria_avisos INTERFACE)
target_compile_options(velmoria_avisos INTERFACE
    -Wall -Wextra -Wshadow -Wpedantic
    $<$<BOOL:${VELMORIA_AVISOS_COMO_ERROS}>:-Werror>)

# Every target defined after this point links it.
link_libraries(velmoria_avisos)
