# Run by `cmake --install`: writes the desktop entry for the prefix of this
# install (`--prefix` may differ from the configured one) and installs it, so
# that Exec names the program where it really lands.
# In: VTDL_ENTRY_TEMPLATE, VTDL_ENTRY_WORK_DIR, VTDL_ENTRY_BINDIR,
#     VTDL_ENTRY_DATADIR (GNUInstallDirs values, relative or absolute).
function(vtdl_full_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

vtdl_full_dir(_bindir "${VTDL_ENTRY_BINDIR}")
vtdl_full_dir(_datadir "${VTDL_ENTRY_DATADIR}")
# The program in Exec: bare, as simple launchers (xdg-open's generic one)
# only understand it so, unless the path holds a character that the desktop
# entry rules reserve; then quoted, with " ` $ \ escaped inside the quotes
# and every backslash doubled again for the string value.
set(VTDL_DESKTOP_PROGRAM "${_bindir}/VormelTessalyDownloader")
set(VTDL_DESKTOP_EXEC "${VTDL_DESKTOP_PROGRAM}")
if(VTDL_DESKTOP_PROGRAM MATCHES "[ \t\n\"'\\><~|&;$*?#()`%]")
  string(REPLACE "\\" "\\\\" _quoted "${VTDL_DESKTOP_PROGRAM}")
  string(REPLACE "\"" "\\\"" _quoted "${_quoted}")
  string(REPLACE "`" "\\`" _quoted "${_quoted}")
  string(REPLACE "$" "\\$" _quoted "${_quoted}")
  string(REPLACE "%" "%%" _quoted "${_quoted}")
  string(REPLACE "\\" "\\\\" _quoted "${_quoted}")
  set(VTDL_DESKTOP_EXEC "\"${_quoted}\"")
endif()
# One work folder per destination: installs into different prefixes may run
# at the same time from one build tree.
string(MD5 _where "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(_entry "${VTDL_ENTRY_WORK_DIR}/${_where}/vormel-tessaly-downloader.desktop")
configure_file("${VTDL_ENTRY_TEMPLATE}" "${_entry}" @ONLY)
file(INSTALL DESTINATION "${_datadir}/applications" TYPE FILE FILES "${_entry}")
