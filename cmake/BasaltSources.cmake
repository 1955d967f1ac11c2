# The product's sources: processor, editor, DSP, GUI controls, the maker's shared code and the
# built-in data. Collected per folder so that a new file only needs to be placed in its folder.
file(GLOB_RECURSE BASALT_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/source/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/source/*.h")
