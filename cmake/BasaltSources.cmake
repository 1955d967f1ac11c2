# The product's sources, collected per folder so that a new file only needs to be placed in its
# folder.
#
# BASALT_DSP_SOURCES, the DSP library (basalt_dsp): the building blocks, the power-amp stages, the
# convolution and the built-in data, free of JUCE. The two modules the processor owns (BasaltPA,
# BasaltCabinet) derive, through ModuleModel, from the framework's action broadcaster, so they (and
# their companions named after them) stay with the plug-in although they live in source/dsp.
# BASALT_SOURCES, the plug-in library: everything else (processor, editor, the modules, GUI
# controls, the maker's shared code).
file(GLOB_RECURSE basalt_all_sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/source/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/source/*.h")
set(BASALT_DSP_SOURCES)
set(BASALT_SOURCES)
foreach(source IN LISTS basalt_all_sources)
    file(RELATIVE_PATH relative "${CMAKE_CURRENT_SOURCE_DIR}/source" "${source}")
    get_filename_component(stem "${source}" NAME_WE)
    if(relative MATCHES "^(dsp|data)/" AND NOT stem MATCHES "^(ModuleModel|BasaltPA|BasaltCabinet)")
        list(APPEND BASALT_DSP_SOURCES "${source}")
    else()
        list(APPEND BASALT_SOURCES "${source}")
    endif()
endforeach()
