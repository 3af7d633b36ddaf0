# The XMPP chat service against a local Prosody.
hub_add_test(platform_chat_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chat_xmpp_test.cpp
  LIBS platform_chat
  LABELS integration)
