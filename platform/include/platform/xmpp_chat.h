// The chat service over XMPP multi-user chat. Pumped from the engine's chat slot without
// blocking; it owns no thread. The account name and password are derived from the device id
// with HMAC-SHA256, so the id itself never leaves the device. The account is registered in
// band before the first login when the server is on loopback; anywhere else the connection
// must be TLS before credentials are sent.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/chat_service.h"

namespace platform {

class Bus;
class Trace;

struct XmppChatSettings {
  std::string domain = "localhost";                 // the account's server domain
  std::string conference = "conference.localhost";  // the multi-user chat service
  std::string address = "127.0.0.1";                // where to connect
  uint16_t port = 5222;
  int historyStanzas = 50;  // history asked for at a join
  // A connect (registration and login) that has not come through by then fails, so a server
  // that accepts the connection and never answers cannot hold it forever.
  double loginTimeoutSeconds = 15;
};

struct ChatCredentials {
  std::string name;
  std::string password;
};

// The account's name and password for a device id (keyed by the id itself).
ChatCredentials DeriveChatCredentials(const std::string& deviceId);

// True for a host name or address that stays on this machine.
bool IsLoopbackHost(const std::string& host);

class XmppChat final : public ChatService {
 public:
  XmppChat(Bus& bus, Trace& trace, XmppChatSettings settings);
  ~XmppChat() override;
  XmppChat(const XmppChat&) = delete;
  XmppChat& operator=(const XmppChat&) = delete;

  void Open(const std::string& deviceId) override;
  void Connect() override;
  void Disconnect() override;
  void Join(const std::string& roomId) override;
  void Leave(const std::string& roomId) override;
  void Send(const std::string& roomId, const std::string& text) override;
  void Pump() override;

  // The address the server stamps on this client's messages (name@domain), once opened.
  std::string OwnAddress() const override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
