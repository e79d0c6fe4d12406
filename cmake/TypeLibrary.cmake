# Windows type libraries: td_embed_type_library(<target> <idl>) compiles the IDL file with widl and
# embeds the result in the target as its TYPELIB resource 1, where LoadTypeLibEx looks in a library
# file. The system interfaces' IDL files and the automation type library the IDL imports come with
# Wine's development files.
find_path(TRIALDESK_WINE_IDL_DIR oaidl.idl PATHS /usr/include/wine/wine/windows /usr/include/wine/windows
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(TRIALDESK_STDOLE2_DIR stdole2.tlb
          PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/i386-linux-gnu/wine/i386-windows
                /usr/lib/wine/x86_64-windows /usr/lib/wine/i386-windows
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)

function(td_embed_type_library target idl)
  get_filename_component(name ${idl} NAME_WE)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}.typelib)
  set(typelib ${folder}/${name}.tlb)
  set(resource ${folder}/${name}.rc)
  file(MAKE_DIRECTORY ${folder})
  file(CONFIGURE OUTPUT ${resource} CONTENT "1 TYPELIB \"${name}.tlb\"\n")  # rewritten only when it changes
  add_custom_command(OUTPUT ${typelib}
    COMMAND ${TRIALDESK_WIDL} -t -I ${TRIALDESK_WINE_IDL_DIR} -L ${TRIALDESK_STDOLE2_DIR} -o ${typelib}
            ${CMAKE_CURRENT_SOURCE_DIR}/${idl}
    DEPENDS ${idl}
    COMMENT "Compiling the type library ${name}.tlb")
  set_source_files_properties(${resource} PROPERTIES OBJECT_DEPENDS ${typelib})
  target_sources(${target} PRIVATE ${resource})
  # windres finds the .tlb beside the resource script through the include path.
  target_include_directories(${target} PRIVATE ${folder})
endfunction()
