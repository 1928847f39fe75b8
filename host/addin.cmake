# The add-in as a component library: build/lib/libZUV_Vennrik17.so, which
# exports only its four entry points. It depends on the host interface only,
# never on the DXF reader or the drawing model.
include(${PROJECT_SOURCE_DIR}/platform/component/ComponentLibrary.cmake)

add_library(ZUV_Vennrik17 SHARED
  Application.cpp
  ZUV_Vennrik17.cpp
)
target_link_libraries(ZUV_Vennrik17 PRIVATE
  zuv_dialog zuv_settings zuv_export zuv_support zuv_support_ui zuv_toolkit
  zuv_declarations zuv_hostapi Qt6::Widgets)
zuv_component_library(ZUV_Vennrik17)
