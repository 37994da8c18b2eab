# The shaded button and the link label, built on the class layer.
add_library(nimbrel_widgets STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ShadeButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StaticHyperLink.cpp)
nimbrel_settings(nimbrel_widgets)
target_include_directories(nimbrel_widgets PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(nimbrel_widgets PUBLIC nimbrel_winlib nimbrel_drawing nimbrel_launch comctl32 gdi32 user32)
