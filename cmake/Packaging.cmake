# Installation rules and the two packages a user installs without a compiler:
#   build/packages/basalt-power-amp_<version>_<arch>.deb              (dpkg -i / apt install)
#   build/packages/basalt-power-amp-<version>-linux-<cpu>.tar.xz      (install.sh / uninstall.sh)
# made by CPack with `cmake --build build --target package` from a Release build.
#
# Both carry the same files, laid out as on a Debian machine (paths relative to "/"):
#   usr/lib/vst3/Basalt Power Amp.vst3, usr/lib/lv2/Basalt Power Amp.lv2   the plug-ins
#   usr/bin/basalt-power-amp (the Standalone), usr/bin/basalt-render     the programs
#   usr/share/{applications,icons,man,doc}/...                           menu entry, icons, pages
#   opt/Application Support/Velmor/...                                   factory presets, manual
# The factory presets and the manual go where the plug-in reads them: JUCE's common application-data
# folder, which is /opt on Linux. The tarball holds the tree under files/, next to install.sh, which
# maps it onto a user's folders (or /usr/local and /opt with --system).
#
# The version everywhere (the plug-in's, the about box's, basalt-render --version, the package
# names) is PROJECT_VERSION.

set(BASALT_PACKAGE_NAME basalt-power-amp)
set(basalt_packaging_dir "${CMAKE_BINARY_DIR}/packaging")

# A package holds what a user runs: only an optimised build without sanitizers or fuzzing hooks.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Release" OR BASALT_SANITIZE OR BASALT_TSAN OR BASALT_FUZZ)
    set(BASALT_PACKAGING OFF)
    add_custom_target(package
        COMMAND "${CMAKE_COMMAND}" -E echo
            "packages are made from a Release build without sanitizers: configure one with -DCMAKE_BUILD_TYPE=Release"
        COMMAND "${CMAKE_COMMAND}" -E false
        VERBATIM)
    return()
endif()
set(BASALT_PACKAGING ON)

find_program(BASALT_DPKG dpkg)
if(BASALT_DPKG)
    execute_process(COMMAND "${BASALT_DPKG}" --print-architecture
        OUTPUT_VARIABLE basalt_deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
else()
    set(basalt_deb_arch amd64)
endif()
set(BASALT_PACKAGE_DIR "${CMAKE_BINARY_DIR}/packages")
set(BASALT_DEB_FILE "${BASALT_PACKAGE_DIR}/${BASALT_PACKAGE_NAME}_${PROJECT_VERSION}_${basalt_deb_arch}.deb")
set(basalt_tarball_stem "${BASALT_PACKAGE_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(BASALT_TARBALL_FILE "${BASALT_PACKAGE_DIR}/${basalt_tarball_stem}.tar.xz")
# For scripts/main.sh, which tells where the packages are once they have been made.
file(WRITE "${basalt_packaging_dir}/package-files" "${BASALT_DEB_FILE}\n${BASALT_TARBALL_FILE}\n")

# Where the plug-in looks for its factory presets and manual (basalt-make-presets --locations prints
# the same two paths; the package test compares them).
set(BASALT_COMMON_DATA_DIR "opt/Application Support/Velmor")
set(BASALT_FACTORY_PRESET_DIR "${BASALT_COMMON_DATA_DIR}/Default Presets/BasaltPowerAmp")
set(BASALT_MANUAL_DIR "${BASALT_COMMON_DATA_DIR}/User Manuals")

# ---- files made for the packages ---------------------------------------------------------------

# The user manual as a PDF, with the screenshots in docs/ as they are now.
set(basalt_manual_pdf "${basalt_packaging_dir}/manual/BasaltPowerAmp Manual.pdf")
file(GLOB basalt_manual_pictures CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/*.png")
add_custom_command(OUTPUT "${basalt_manual_pdf}"
    COMMAND bash "${PROJECT_SOURCE_DIR}/docs/manual/build.sh" "${basalt_packaging_dir}/manual"
    DEPENDS "${PROJECT_SOURCE_DIR}/docs/manual/manual.md" "${PROJECT_SOURCE_DIR}/docs/manual/build.sh"
        "${PROJECT_SOURCE_DIR}/docs/manual/md2ms.py" ${basalt_manual_pictures}
    COMMENT "Building the user manual for the packages"
    VERBATIM)

# gzip -9n: no name or time stamp in the header, so the same text gives the same file.
function(basalt_gzip input output)
    add_custom_command(OUTPUT "${output}"
        COMMAND sh -c "gzip -9nc \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"" gzip "${input}" "${output}"
        DEPENDS "${input}"
        VERBATIM)
endfunction()

# basalt-render's manual page is its --help text, turned into roff; the Standalone's is written
# by hand (it has no options).
set(basalt_man_dir "${basalt_packaging_dir}/man")
add_custom_command(OUTPUT "${basalt_man_dir}/basalt-render.1"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${basalt_man_dir}" "${basalt_packaging_dir}/home"
    # The renderer builds a processor to list the parameter texts; it gets a home of its own.
    COMMAND bash -c "set -euo pipefail; HOME=\"$1\" \"$2\" --help | \"$3\" \"$4\" --name basalt-render --source \"$5\" > \"$6.tmp\"; mv \"$6.tmp\" \"$6\""
        manpage "${basalt_packaging_dir}/home" "$<TARGET_FILE:basalt-render>" "${Python3_EXECUTABLE}"
        "${PROJECT_SOURCE_DIR}/packaging/make_manpage.py" "Basalt Power Amp ${PROJECT_VERSION}"
        "${basalt_man_dir}/basalt-render.1"
    DEPENDS basalt-render "${PROJECT_SOURCE_DIR}/packaging/make_manpage.py"
    COMMENT "Writing basalt-render's manual page from its --help"
    VERBATIM)
configure_file("${PROJECT_SOURCE_DIR}/packaging/basalt-power-amp.1.in" "${basalt_man_dir}/basalt-power-amp.1" @ONLY)
basalt_gzip("${basalt_man_dir}/basalt-render.1" "${basalt_man_dir}/basalt-render.1.gz")
basalt_gzip("${basalt_man_dir}/basalt-power-amp.1" "${basalt_man_dir}/basalt-power-amp.1.gz")
basalt_gzip("${PROJECT_SOURCE_DIR}/packaging/changelog" "${basalt_packaging_dir}/changelog.gz")

# The menu icon in the theme's sizes, from the logo strip (tools/icons/make_app_icon.py).
set(basalt_icon_dir "${basalt_packaging_dir}/icons")
add_custom_command(OUTPUT "${basalt_icon_dir}.stamp"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${basalt_icon_dir}"
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tools/icons/make_app_icon.py" "${basalt_icon_dir}"
        ${BASALT_PACKAGE_NAME}
    COMMAND "${CMAKE_COMMAND}" -E touch "${basalt_icon_dir}.stamp"
    DEPENDS "${PROJECT_SOURCE_DIR}/tools/icons/make_app_icon.py" "${PROJECT_SOURCE_DIR}/source/data/images/logo.png"
    VERBATIM)

configure_file("${PROJECT_SOURCE_DIR}/packaging/install.sh" "${basalt_packaging_dir}/install.sh" @ONLY)

add_custom_target(basalt-package-files ALL
    DEPENDS "${basalt_manual_pdf}" "${basalt_man_dir}/basalt-render.1.gz" "${basalt_man_dir}/basalt-power-amp.1.gz"
        "${basalt_packaging_dir}/changelog.gz" "${basalt_icon_dir}.stamp")

# ---- installation rules ------------------------------------------------------------------------
# Component "files": what both packages install. Component "tarball": the tarball's own scripts.

get_target_property(basalt_vst3_bundle BasaltPowerAmp_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(basalt_lv2_bundle BasaltPowerAmp_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(basalt_standalone BasaltPowerAmp_Standalone JUCE_PLUGIN_ARTEFACT_FILE)

# Shared objects are not programs: mode 644, as Debian installs every library.
set(basalt_data_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(basalt_dir_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${basalt_dir_permissions})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${basalt_dir_permissions})

install(DIRECTORY "${basalt_vst3_bundle}" DESTINATION usr/lib/vst3
    FILE_PERMISSIONS ${basalt_data_permissions} DIRECTORY_PERMISSIONS ${basalt_dir_permissions} COMPONENT files)
install(DIRECTORY "${basalt_lv2_bundle}" DESTINATION usr/lib/lv2
    FILE_PERMISSIONS ${basalt_data_permissions} DIRECTORY_PERMISSIONS ${basalt_dir_permissions} COMPONENT files)
install(PROGRAMS "${basalt_standalone}" DESTINATION usr/bin RENAME ${BASALT_PACKAGE_NAME} COMPONENT files)
install(PROGRAMS "$<TARGET_FILE:basalt-render>" DESTINATION usr/bin COMPONENT files)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/${BASALT_PACKAGE_NAME}.desktop" DESTINATION usr/share/applications
    COMPONENT files)
install(DIRECTORY "${basalt_icon_dir}/hicolor" DESTINATION usr/share/icons
    FILE_PERMISSIONS ${basalt_data_permissions} DIRECTORY_PERMISSIONS ${basalt_dir_permissions} COMPONENT files)
install(FILES "${basalt_man_dir}/basalt-render.1.gz" "${basalt_man_dir}/basalt-power-amp.1.gz"
    DESTINATION usr/share/man/man1 COMPONENT files)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${basalt_packaging_dir}/changelog.gz"
    DESTINATION usr/share/doc/${BASALT_PACKAGE_NAME} COMPONENT files)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/lintian-overrides" DESTINATION usr/share/lintian/overrides
    RENAME ${BASALT_PACKAGE_NAME} COMPONENT files)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/presets/Ver.1.0.0" "${PROJECT_SOURCE_DIR}/presets/All"
    DESTINATION "${BASALT_FACTORY_PRESET_DIR}"
    FILE_PERMISSIONS ${basalt_data_permissions} DIRECTORY_PERMISSIONS ${basalt_dir_permissions} COMPONENT files)
install(FILES "${basalt_manual_pdf}" DESTINATION "${BASALT_MANUAL_DIR}" COMPONENT files)

# The binaries are stripped as Debian strips them (dh_strip): symbols and the .comment and .note
# sections go, the dynamic symbols the hosts look up stay.
set(basalt_binaries
    "usr/lib/vst3/Basalt Power Amp.vst3/Contents/x86_64-linux/Basalt Power Amp.so"
    "usr/lib/lv2/Basalt Power Amp.lv2/libBasalt Power Amp.so"
    "usr/bin/${BASALT_PACKAGE_NAME}"
    "usr/bin/basalt-render")
set(basalt_strip_code "")
foreach(binary IN LISTS basalt_binaries)
    string(APPEND basalt_strip_code "basalt_strip([[${binary}]])\n")
endforeach()
install(CODE "
function(basalt_strip relative)
    set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${relative}\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note --strip-unneeded
        \"\${file}\" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR \"could not strip \${file}\")
    endif()
endfunction()
${basalt_strip_code}" COMPONENT files)

install(PROGRAMS "${basalt_packaging_dir}/install.sh" "${PROJECT_SOURCE_DIR}/packaging/uninstall.sh"
    DESTINATION . COMPONENT tarball)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/README.txt" DESTINATION . COMPONENT tarball)

# ---- CPack ---------------------------------------------------------------------------------------

set(CPACK_PACKAGE_NAME ${BASALT_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Velmor")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Velmor <packages@velmor.audio>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tube power amp and speaker cabinet plug-in for guitar and bass")
set(CPACK_GENERATOR DEB TXZ)
set(CPACK_OUTPUT_FILE_PREFIX "${BASALT_PACKAGE_DIR}")
set(CPACK_PACKAGE_FILE_NAME "${basalt_tarball_stem}")
# The install rules are relative to the machine's root.
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_STRIP_FILES OFF)
set(CPACK_THREADS 2)

set(CPACK_DEBIAN_FILE_NAME "${BASALT_PACKAGE_NAME}_${PROJECT_VERSION}_${basalt_deb_arch}.deb")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${basalt_deb_arch}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BASALT_WEBSITE}")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Depends: from the libraries the binaries link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# "User Manual" and "Go to Preset Folder..." open the PDF and the folder with xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the text under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Basalt Power Amp is the power section of a tube guitar amplifier and its
speaker cabinet: a phase inverter, two push-pull pairs of power tubes whose
bias sags with the playing, a saturating output transformer and a
negative-feedback loop, followed by one of three speaker cabinets (1 x 12,
4 x 12, Bass). Put it after a preamp, a drive pedal or an amp simulator
without a power section, or use it on a plain DI guitar or bass.
.
This package contains the VST3 and LV2 plug-ins for recording programs such
as Ardour, Reaper, Bitwig Studio and Carla, a standalone application,
basalt-render (runs recorded files through the plug-in from the command
line), the factory presets and the user manual (PDF).")

# The Debian package takes the files; the tarball the files under files/ and its scripts on top.
file(WRITE "${basalt_packaging_dir}/CPackPerGenerator.cmake" "\
if(CPACK_GENERATOR STREQUAL \"DEB\")
    set(CPACK_INSTALL_CMAKE_PROJECTS \"${CMAKE_BINARY_DIR};${PROJECT_NAME};files;/\")
else()
    set(CPACK_INSTALL_CMAKE_PROJECTS
        \"${CMAKE_BINARY_DIR};${PROJECT_NAME};files;/files;${CMAKE_BINARY_DIR};${PROJECT_NAME};tarball;/\")
endif()
")
set(CPACK_PROJECT_CONFIG_FILE "${basalt_packaging_dir}/CPackPerGenerator.cmake")

include(CPack)
