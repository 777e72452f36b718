# The Debian package (scripts/package): what cmake --install lays out under
# /usr. Depends: the shared libraries the programs link, found by
# dpkg-shlibdeps, and what they load or run without linking it: Qt's
# platform and image plugins, xdg-open for opening files, and the repair
# and unpack programs par2 and 7zip.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME halvorn-zarvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop newsreader for Usenet binaries")
set(CPACK_PACKAGE_DESCRIPTION
    "Keeps a list of NNTP news servers, fetches the overviews of a group's newest\n"
    "articles, lists every complete multi-part file and downloads, joins and\n"
    "decodes (yEnc, uuencode) the selected ones. Opens, watches for and saves NZB\n"
    "files. halvorn-zarvo-cli does the same from a shell.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "Halvorn Zarvo developers <developers@halvorn-zarvo.example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # halvorn-zarvo_1.01_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION news)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://halvorn-zarvo.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-image-formats-plugins, xdg-utils, par2, 7zip")
include(CPack)
