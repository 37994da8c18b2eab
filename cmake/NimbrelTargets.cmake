# Shared compile settings and the helper that turns a GoogleTest executable into CTest tests.

function(nimbrel_settings target)
  target_compile_features(${target} PUBLIC cxx_std_17)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual
    -Wformat=2 -Wundef -Werror)
  if(WIN32)
    # Narrow (ANSI) Win32 calls throughout; Windows 7 is the oldest header level we use.
    target_compile_definitions(${target} PUBLIC
      WINVER=0x0601 _WIN32_WINNT=0x0601 _WIN32_IE=0x0800 NOMINMAX STRICT)
    # Small programs. Each function and object in a section of its own, so
    # that the programs' link drops what they do not call (--gc-sections, in
    # nimbrel_shipping_runtime). No exceptions: nothing here throws or catches,
    # so an exception from the standard library (std::bad_alloc) can only end
    # in std::terminate, with or without unwind information on the way
    # (platform/terminate.cpp). Test sources turn exceptions back on for
    # GoogleTest (nimbrel_add_gtest).
    target_compile_options(${target} PRIVATE
      $<$<CONFIG:Release>:-Os> -ffunction-sections -fdata-sections -fno-exceptions)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      # On 32-bit Windows only the C++ unwinder reads the unwind tables (its
      # structured exceptions use records on the stack), and they keep every
      # function of an object in the link: the linker keeps all of .eh_frame.
      # 64-bit Windows unwinds through .pdata/.xdata itself, so those stay.
      target_compile_options(${target} PRIVATE -fno-asynchronous-unwind-tables)
    endif()
  endif()
endfunction()

# nimbrel_add_gtest(target SOURCES... [LIBS ...] [GUI])
# GUI marks tests that need a display (they run under Xvfb in the Wine pass).
function(nimbrel_add_gtest target)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  nimbrel_settings(${target})
  if(WIN32)
    target_compile_options(${target} PRIVATE -fexceptions)  # GoogleTest's own macros catch
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return() # i686: built and linked, never run here
  endif()
  set(labels unit)
  if(ARG_GUI)
    set(labels gui)
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT 120)
endfunction()

# nimbrel_stage(OUT_VAR FILE...): copies files of the checkout (paths relative
# to the project root) into the build tree's stage/ folder, keeping their
# relative paths, and sets OUT_VAR to the copy of the first one. Tests and
# scripts that run as the unprivileged test user read these copies: the
# checkout may sit in a folder that user cannot enter. A change to a staged
# file re-runs the configure step, which copies it again.
function(nimbrel_stage out_var)
  set(first "")
  foreach(file ${ARGN})
    configure_file(${PROJECT_SOURCE_DIR}/${file} ${PROJECT_BINARY_DIR}/stage/${file} COPYONLY)
    if(NOT first)
      set(first ${PROJECT_BINARY_DIR}/stage/${file})
    endif()
  endforeach()
  set(${out_var} ${first} PARENT_SCOPE)
endfunction()

# nimbrel_system_dlls_only(target): for a program that runs elevated. Links
# platform/system_dlls.cpp (nimbrel_system_dlls), with LoadDllsFromSystem32Only()
# for the entry point and the load configuration record, and after each link
# points the executable's load-configuration entry at that record (GNU ld
# leaves it empty), so Windows takes even the static imports from System32.
# Nothing outside Windows.
function(nimbrel_system_dlls_only target)
  if(NOT WIN32)
    return()
  endif()
  target_link_libraries(${target} PRIVATE nimbrel_system_dlls)
  # Nothing refers to the record, so a link with --gc-sections would drop it;
  # this keeps it and fails the link when it is missing. 32-bit C names carry
  # a leading underscore.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${target} PRIVATE -Wl,--require-defined=__load_config_used)
  else()
    target_link_options(${target} PRIVATE -Wl,--require-defined=_load_config_used)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/set-load-config.py $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

# nimbrel_shipping_runtime(target): links a program as the ones that ship.
# The link drops every function and object nothing calls (each sits in a
# section of its own, see nimbrel_settings), and an error nothing handles ends
# the program through platform/terminate.cpp (nimbrel_terminate), which also
# keeps the exception runtime out of the link.
function(nimbrel_shipping_runtime target)
  if(NOT WIN32)
    return()
  endif()
  target_link_libraries(${target} PRIVATE nimbrel_terminate)
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
endfunction()

# nimbrel_check_pe(target [CONSOLE]): a test that checks what Windows sees in
# the executable without running it (scripts/check-pe.py: format, subsystem,
# static imports and their forwarders, load configuration, the Terminal Server
# mark, the manifest and, for the GUI program, version block and application
# icon). It runs on the build machine, so the
# i686 build has it too. The version it expects is the project's.
function(nimbrel_check_pe target)
  cmake_parse_arguments(ARG "CONSOLE" "" "" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(machine x86_64)
  else()
    set(machine i386)
  endif()
  nimbrel_stage(check_pe scripts/check-pe.py)
  set(console)
  if(ARG_CONSOLE)
    set(console --console)
  endif()
  add_test(NAME ${target}.pe_check
    COMMAND python3 ${check_pe} --machine ${machine} --version ${PROJECT_VERSION} ${console}
            $<TARGET_FILE:${target}>)
  set_tests_properties(${target}.pe_check PROPERTIES LABELS unit)
endfunction()

# nimbrel_terminal_server_aware(target): marks the executable Terminal Server
# aware (IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE). Without the mark, on a
# Remote Desktop Session Host GetWindowsDirectoryA answers the program a
# private Windows folder of the user's own.
function(nimbrel_terminal_server_aware target)
  if(WIN32)
    target_link_options(${target} PRIVATE -Wl,--tsaware)
  endif()
endfunction()

# nimbrel_shipping_program(target): a program that ships. It loads system DLLs
# only (above), is Terminal Server aware (above), is linked small
# (nimbrel_shipping_runtime), carries a zero time
# stamp in its PE header, so the same sources give the same bytes and the
# portable zip is reproducible, and release builds strip it (the i686 Nimbrel.exe would otherwise be a third DWARF). The strip
# runs after the load configuration step, which finds its record through the
# symbol table; stripping keeps the entry that step sets.
function(nimbrel_shipping_program target)
  nimbrel_system_dlls_only(${target})
  nimbrel_terminal_server_aware(${target})
  nimbrel_shipping_runtime(${target})
  if(WIN32 AND CMAKE_BUILD_TYPE STREQUAL "Release")
    target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp)
    add_custom_command(TARGET ${target} POST_BUILD COMMAND ${CMAKE_STRIP} $<TARGET_FILE:${target}> VERBATIM)
  endif()
endfunction()
