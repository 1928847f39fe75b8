# Makes a shared library target a component library: it links the component
# layer and exports only the four entry points (component.map).
function(zuv_component_library target)
  set(map ${PROJECT_SOURCE_DIR}/platform/component/component.map)
  target_link_libraries(${target} PRIVATE zuv_component)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  if(NOT ZUV_SANITIZE)
    # Sanitizer runtimes may leave their symbols to the executable.
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
