# The application's appearance: colour schemes, icon sets, look-and-feels and buttons, layout presets
# and the Roboto typefaces.

# Icons: every SVG under icons/ is compiled in as constant text. icons/Icons.txt lists each icon once,
# in the order of the set, as "name width height dark", where dark is "own" (dark artwork in
# icons/dark), "light" (the dark set holds the light text), "none" (no dark entry) or "alias:<name>"
# (the dark set holds the dark entry of that earlier icon).
set(lirado_icon_dir ${CMAKE_CURRENT_LIST_DIR}/icons)
set(lirado_icon_out ${CMAKE_CURRENT_BINARY_DIR}/generated/app/Appearance)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lirado_icon_dir}/Icons.txt)
file(STRINGS ${lirado_icon_dir}/Icons.txt lirado_icon_lines)
set(lirado_icon_list "")
set(lirado_icon_data "// Generated from src/app/icons by Appearance.cmake: do not edit.\n#include \"app/Appearance/Icons.h\"\n\nnamespace velmora::Lirado::Appearance\n{\nnamespace\n{\n")
set(lirado_icon_light "")
set(lirado_icon_dark "")
foreach(line IN LISTS lirado_icon_lines)
    if(line STREQUAL "" OR line MATCHES "^#")
        continue()
    endif()
    string(REPLACE " " ";" fields "${line}")
    list(GET fields 0 name)
    list(GET fields 1 width)
    list(GET fields 2 height)
    list(GET fields 3 dark)
    # Member names cannot start with a digit.
    set(member ${name})
    if(name MATCHES "^[0-9]")
        set(member _${name})
    endif()
    string(APPEND lirado_icon_list "LIRADO_ICON (${member}, \"${name}\", ${width}, ${height})\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lirado_icon_dir}/light/${name}.svg)
    file(READ ${lirado_icon_dir}/light/${name}.svg svg)
    string(APPEND lirado_icon_data "const char light_${member}[] = R\"liradosvg(${svg})liradosvg\";\n")
    string(APPEND lirado_icon_light "    set.${member} = light_${member};\n")
    if(dark STREQUAL "own")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lirado_icon_dir}/dark/${name}.svg)
        file(READ ${lirado_icon_dir}/dark/${name}.svg svg)
        string(APPEND lirado_icon_data "const char dark_${member}[] = R\"liradosvg(${svg})liradosvg\";\n")
        string(APPEND lirado_icon_dark "    set.${member} = dark_${member};\n")
    elseif(dark STREQUAL "light")
        string(APPEND lirado_icon_dark "    set.${member} = light_${member};\n")
    elseif(dark MATCHES "^alias:(.+)$")
        set(target ${CMAKE_MATCH_1})
        if(target MATCHES "^[0-9]")
            set(target _${target})
        endif()
        string(APPEND lirado_icon_dark "    set.${member} = set.${target};\n")
    endif()
endforeach()
string(APPEND lirado_icon_data "\nconstexpr IconSet makeLightIcons()\n{\n    IconSet set;\n${lirado_icon_light}    return set;\n}\n\nconstexpr IconSet makeDarkIcons()\n{\n    IconSet set;\n${lirado_icon_dark}    return set;\n}\n} // namespace\n\nconst IconSet LightIcons = makeLightIcons();\nconst IconSet DarkIcons = makeDarkIcons();\n} // namespace velmora::Lirado::Appearance\n")
file(CONFIGURE OUTPUT ${lirado_icon_out}/IconList.inc CONTENT "${lirado_icon_list}" @ONLY)
file(CONFIGURE OUTPUT ${lirado_icon_out}/IconData.cpp CONTENT "${lirado_icon_data}" @ONLY)

# Typefaces: the five Roboto styles are assembled into the library from Debian's font files.
set(LIRADO_ROBOTO_DIR /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF CACHE PATH "Folder of the Roboto TrueType files")
foreach(style Thin Light Regular Medium Bold)
    if(NOT EXISTS ${LIRADO_ROBOTO_DIR}/Roboto-${style}.ttf)
        message(FATAL_ERROR "Roboto-${style}.ttf not found in ${LIRADO_ROBOTO_DIR} (install fonts-roboto-unhinted)")
    endif()
    list(APPEND lirado_roboto_files ${LIRADO_ROBOTO_DIR}/Roboto-${style}.ttf)
endforeach()
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/Appearance/RobotoFontData.cpp PROPERTIES
    COMPILE_DEFINITIONS "LIRADO_ROBOTO_DIR=\"${LIRADO_ROBOTO_DIR}\""
    OBJECT_DEPENDS "${lirado_roboto_files}")

# A library of its own, so that the overlays and views below the application frame can use it.
add_library(appearance STATIC
    ${lirado_icon_out}/IconData.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Appearance/AppearanceFunctions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Appearance/ColourScheme.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Appearance/ComboBoxLookAndFeel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Appearance/HoverEffects.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Appearance/IconButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Appearance/Icons.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Appearance/LayoutPresets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Appearance/RobotoFontData.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Appearance/RobotoTypefaceLookAndFeel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Appearance/TextButtons.cpp)
target_include_directories(appearance PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(appearance
    PUBLIC lirado_juce kit model
    PRIVATE lirado_warnings)
target_link_libraries(app PUBLIC appearance)
