# The main dialog and the About dialog.
add_library(nimbrel_dialogs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AboutDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CorvaneDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DialogLook.cpp)
nimbrel_settings(nimbrel_dialogs)
target_include_directories(nimbrel_dialogs PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(nimbrel_dialogs PUBLIC nimbrel_widgets nimbrel_hosts nimbrel_drawing nimbrel_launch nimbrel_winlib)
