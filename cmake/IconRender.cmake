# Build-time renderings for a Qt without SVG support (the Windows build): tools/icon_render is
# built for the build machine with its own compiler and Qt Svg, then turns the widget set's SVG
# drawings into PNG (1× and 2×, black for tinting) and the application drawing into a .ico.
include(ExternalProject)

set(LANVOY_ICON_RENDER ${CMAKE_BINARY_DIR}/host-tools/icon_render)
ExternalProject_Add(host_icon_render
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/icon_render
    BINARY_DIR ${CMAKE_BINARY_DIR}/host-tools
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS TRUE
    BUILD_BYPRODUCTS ${LANVOY_ICON_RENDER})

# Small glyphs need a rendering at their own size to keep solid lines, so the drawings are rendered
# at every size the widget set draws them (1× and 2×).
set(LANVOY_ICON_SIZES 8 10 12 14 16 18 20 24 28 32 36 40 48)

# Adds to `target` a resource file named `name` (for Q_INIT_RESOURCE) holding, under /lanvoy, the
# PNG renderings of the SVGs below `source_dir`: icons/<size>/<n>.png and icons/<size>/<n>-bold.png
# of each drawing in icons/, and parts/<n>.png with parts/<n>@2x.png of each fixed-colour part in
# icons/parts/ at its drawn size.
function(lanvoy_add_rendered_icons target name source_dir)
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/rendered)
    file(GLOB drawings CONFIGURE_DEPENDS ${source_dir}/icons/*.svg)
    file(GLOB parts CONFIGURE_DEPENDS ${source_dir}/icons/parts/*.svg)
    set(entries "")
    set(outputs "")
    foreach(svg ${drawings})
        get_filename_component(stem ${svg} NAME_WE)
        foreach(variant "${stem}|-" "${stem}-bold|2.8")
            string(REPLACE "|" ";" fields "${variant}")
            list(GET fields 0 file_stem)
            list(GET fields 1 stroke)
            set(pngs "")
            foreach(size ${LANVOY_ICON_SIZES})
                list(APPEND pngs ${out_dir}/icons/${size}/${file_stem}.png)
                string(APPEND entries "    <file>icons/${size}/${file_stem}.png</file>\n")
            endforeach()
            add_custom_command(OUTPUT ${pngs}
                COMMAND ${LANVOY_ICON_RENDER} png ${svg} ${out_dir}/icons/{size}/${file_stem}.png ${stroke}
                    ${LANVOY_ICON_SIZES}
                DEPENDS ${svg} host_icon_render
                VERBATIM)
            list(APPEND outputs ${pngs})
        endforeach()
    endforeach()
    foreach(svg ${parts})
        get_filename_component(stem ${svg} NAME_WE)
        file(STRINGS ${svg} header REGEX "width=\"[0-9]+\"")
        string(REGEX MATCH "width=\"([0-9]+)\"" ignored "${header}")
        math(EXPR double "${CMAKE_MATCH_1} * 2")
        set(pngs ${out_dir}/parts/${stem}.png ${out_dir}/parts/${stem}@2x.png)
        add_custom_command(OUTPUT ${pngs}
            COMMAND ${LANVOY_ICON_RENDER} png ${svg} ${out_dir}/parts/${stem}.png - ${CMAKE_MATCH_1}
            COMMAND ${LANVOY_ICON_RENDER} png ${svg} ${out_dir}/parts/${stem}@2x.png - ${double}
            DEPENDS ${svg} host_icon_render
            VERBATIM)
        list(APPEND outputs ${pngs})
        string(APPEND entries "    <file>parts/${stem}.png</file>\n    <file>parts/${stem}@2x.png</file>\n")
    endforeach()
    set(qrc ${out_dir}/${name}.qrc)
    file(CONFIGURE OUTPUT ${qrc}
        CONTENT "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/lanvoy\">\n${entries}</qresource>\n</RCC>\n")
    add_custom_target(${name}_renderings DEPENDS ${outputs})
    add_dependencies(${target} ${name}_renderings)
    target_sources(${target} PRIVATE ${qrc})
endfunction()

# Renders `svg` to a multi-size Windows icon at `ico`.
function(lanvoy_render_ico ico svg)
    add_custom_command(OUTPUT ${ico}
        COMMAND ${LANVOY_ICON_RENDER} ico ${svg} ${ico} 16 20 24 32 40 48 64 128 256
        DEPENDS ${svg} host_icon_render
        VERBATIM)
endfunction()
