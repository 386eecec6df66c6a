# vtdl_layer_tests(LIBS ...): every gtest_*.cpp in the calling folder becomes a
# GoogleTest program, every qtest_*.cpp a QtTest program (ending with
# QTEST_MAIN and #include "qtest_<name>.moc"). Shared helpers of a folder go in
# files named support_*.cpp, linked into each of its programs.
function(vtdl_layer_tests)
  cmake_parse_arguments(T "" "" "LIBS;LABELS" ${ARGN})
  get_filename_component(_layer ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB _support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support_*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support_*.h)
  file(GLOB _gtests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gtest_*.cpp)
  file(GLOB _qtests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/qtest_*.cpp)
  foreach(_src IN LISTS _gtests)
    get_filename_component(_n ${_src} NAME_WE)
    vtdl_add_gtest(${_layer}_${_n} SOURCES ${_src} ${_support} LIBS ${T_LIBS} LABELS ${_layer} ${T_LABELS})
  endforeach()
  foreach(_src IN LISTS _qtests)
    get_filename_component(_n ${_src} NAME_WE)
    vtdl_add_qtest(${_layer}_${_n} SOURCES ${_src} ${_support} LIBS ${T_LIBS} LABELS ${_layer} ${T_LABELS})
  endforeach()
endfunction()
