# The chat service over XMPP multi-user chat (libstrophe), and the local XMPP server that
# development and tests run it against.
pkg_check_modules(HUB_STROPHE REQUIRED IMPORTED_TARGET libstrophe)

add_library(platform_chat ${HUB_LIBRARY_KIND}
  ${CMAKE_CURRENT_LIST_DIR}/../src/xmpp_chat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/local_chat_server.cpp
)
target_include_directories(platform_chat PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../include)
target_link_libraries(platform_chat PUBLIC platform_core PRIVATE PkgConfig::HUB_STROPHE OpenSSL::Crypto)
