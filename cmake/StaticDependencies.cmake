# FFTW and the audio codecs, linked from their static archives into everything that uses them.
#
# A plug-in bundle or the Standalone application copied to another Linux machine then loads there
# without FFTW (or a matching libFLAC / libvorbis soname) installed; what the bundles still need
# from the machine is checked by tests/host. Debian's archives are built position-independent, so
# they link into the plug-ins' shared objects as well as into executables.
#
# Defines basalt_fftw (single-precision FFTW with its thread-safe planner) and basalt_codecs
# (FLAC, Ogg Vorbis), with the include folders pkg-config reports.

find_package(Threads REQUIRED)

# basalt_static_archives(TARGET PKG_CONFIG_MODULES <modules...> ARCHIVES <names in link order...>)
function(basalt_static_archives target)
    cmake_parse_arguments(ARG "" "" "PKG_CONFIG_MODULES;ARCHIVES" ${ARGN})
    pkg_check_modules(${target}_flags REQUIRED ${ARG_PKG_CONFIG_MODULES})
    add_library(${target} INTERFACE)
    target_include_directories(${target} SYSTEM INTERFACE ${${target}_flags_INCLUDE_DIRS})
    foreach(name IN LISTS ARG_ARCHIVES)
        find_library(${target}_${name}_archive NAMES "lib${name}.a" REQUIRED)
        target_link_libraries(${target} INTERFACE "${${target}_${name}_archive}")
    endforeach()
    target_link_libraries(${target} INTERFACE Threads::Threads m)
endfunction()

# The cabinet's convolution runs its transforms on FFTW (single precision) with its planner made
# thread-safe. Debian's libfftw3f_threads.a is not position-independent, so that one function comes
# from cmake/fftw/planner_thread_safe.c, on the planner hook libfftw3f itself provides.
basalt_static_archives(basalt_fftw_archive
    PKG_CONFIG_MODULES fftw3f
    ARCHIVES fftw3f)
add_library(basalt_fftw STATIC "${CMAKE_CURRENT_LIST_DIR}/fftw/planner_thread_safe.c")
set_target_properties(basalt_fftw PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(basalt_fftw PUBLIC basalt_fftw_archive)

# The plug-ins keep the archives' symbols to themselves: a host that has FFTW or the codecs loaded
# already (from its own libraries or another plug-in) neither replaces this copy nor sees it.
function(basalt_hide_static_symbols)
    foreach(target IN LISTS ARGN)
        if(TARGET ${target})
            target_link_options(${target} PRIVATE "LINKER:--exclude-libs,ALL")
        endif()
    endforeach()
endfunction()

# Debian's JUCE leaves the codec libraries out of its module sources; JUCE's FLAC and Ogg Vorbis
# formats (basalt-render reads and writes them) use the system's.
basalt_static_archives(basalt_codecs
    PKG_CONFIG_MODULES flac vorbis vorbisenc vorbisfile ogg
    ARCHIVES vorbisenc vorbisfile vorbis FLAC ogg)
