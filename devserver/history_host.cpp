/*
 * Answers the chat-history routes: channelCreate returns a room's stored messages as Base64 text,
 * and other routes get a 404. It reads the archive callback or the catalogue and changes no state.
 */
#include <openssl/evp.h>

#include "server.h"

namespace devserver {

namespace {

std::string Base64(std::string_view data) {
  // EVP_EncodeBlock also writes a closing NUL, hence the extra byte: 4 input bytes need a buffer
  // of 9, and the resize then keeps 8.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

}  // namespace

Answer DevServer::Impl::History(const Req& r) {
  if (r.route == "channelCreate") return ChannelCreate(r);
  return Fail(404, "Unknown endpoint");
}

Answer DevServer::Impl::ChannelCreate(const Req& r) {
  std::string channel = Field(r, "ChannelName");
  if (channel.empty()) return Fail(400, "ChannelName is required");
  Value state = Value::object();
  if (options.chatArchive) {
    const std::string archive = options.chatArchive(channel);
    // A room without history still gets a 200, with an empty ChannelState.
    if (!archive.empty()) state["BinaryHistory"] = Base64(archive);
  } else if (const Value* history = catalogue->History(channel)) {
    state["BinaryHistory"] = Base64(platform::DumpJson(*history));
  }
  return Ok(Value{{"ChannelName", channel}, {"ChannelState", state}});
}

}  // namespace devserver
