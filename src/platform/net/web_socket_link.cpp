#ifdef __EMSCRIPTEN__
#include "net/web_socket_link.h"

#include <emscripten/emscripten.h>
#include <emscripten/websocket.h>

#include "net/address.h"
#include "net/ws_link.h"

namespace engine::net {
namespace {

using netproto::Channel;
using netproto::LinkEvent;

std::string pageValue(const char* script) {
  const char* s = emscripten_run_script_string(script);
  return s ? std::string(s) : std::string();
}

// The browser calls back between frames; the events wait here for the frame's poll.
class WebSocketLink : public netproto::ClientLink {
 public:
  explicit WebSocketLink(EMSCRIPTEN_WEBSOCKET_T socket) : socket_(socket) {
    emscripten_websocket_set_onopen_callback(socket_, this, &WebSocketLink::onOpen);
    emscripten_websocket_set_onmessage_callback(socket_, this, &WebSocketLink::onMessage);
    emscripten_websocket_set_onerror_callback(socket_, this, &WebSocketLink::onError);
    emscripten_websocket_set_onclose_callback(socket_, this, &WebSocketLink::onClose);
  }
  ~WebSocketLink() override { close(); }

  void send(std::span<const std::uint8_t> bytes, Channel) override {
    // One ordered stream for both channels; the service takes state streams on it.
    if (!socket_) return;
    if (!open_) {
      pending_.emplace_back(bytes.begin(), bytes.end());
      return;
    }
    emscripten_websocket_send_binary(socket_, const_cast<std::uint8_t*>(bytes.data()),
                                     static_cast<std::uint32_t>(bytes.size()));
  }
  void poll(std::vector<LinkEvent>& out) override {
    for (auto& e : events_) out.push_back(std::move(e));
    events_.clear();
  }
  void close() override {
    if (!socket_) return;
    // The browser sends what it has buffered before the close frame.
    emscripten_websocket_close(socket_, 1000, "bye");
    emscripten_websocket_delete(socket_);
    socket_ = 0;
    open_ = false;
  }

 private:
  static EM_BOOL onOpen(int, const EmscriptenWebSocketOpenEvent*, void* self) {
    auto* l = static_cast<WebSocketLink*>(self);
    l->open_ = true;
    l->events_.push_back(LinkEvent{LinkEvent::Kind::Connected, {}, Channel::Reliable, {}});
    for (auto& b : l->pending_)
      emscripten_websocket_send_binary(l->socket_, b.data(), static_cast<std::uint32_t>(b.size()));
    l->pending_.clear();
    return EM_TRUE;
  }
  static EM_BOOL onMessage(int, const EmscriptenWebSocketMessageEvent* e, void* self) {
    auto* l = static_cast<WebSocketLink*>(self);
    // The service speaks binary only; a text frame is not a message of ours.
    if (!e->isText && !l->ended_)
      l->events_.push_back(LinkEvent{LinkEvent::Kind::Message, std::vector<std::uint8_t>(e->data, e->data + e->numBytes),
                                     Channel::Reliable, {}});
    return EM_TRUE;
  }
  static EM_BOOL onError(int, const EmscriptenWebSocketErrorEvent*, void*) {
    // A close event always follows; it carries what there is to say.
    return EM_TRUE;
  }
  static EM_BOOL onClose(int, const EmscriptenWebSocketCloseEvent* e, void* self) {
    auto* l = static_cast<WebSocketLink*>(self);
    if (l->ended_) return EM_TRUE;
    l->ended_ = true;
    std::string why = l->open_ ? "the connection ended" : "cannot reach the service";
    if (e->reason[0]) why += std::string(" (") + e->reason + ")";
    else if (e->code != 1000 && e->code != 1005) why += " (code " + std::to_string(e->code) + ")";
    l->open_ = false;
    l->events_.push_back(LinkEvent{LinkEvent::Kind::Closed, {}, Channel::Reliable, why});
    return EM_TRUE;
  }

  EMSCRIPTEN_WEBSOCKET_T socket_;
  bool open_ = false, ended_ = false;
  std::vector<std::vector<std::uint8_t>> pending_;
  std::vector<LinkEvent> events_;
};

}  // namespace

std::string webServiceUrl(const netproto::ConnectionSettings& settings) {
  // A redirect's settings name their server as a ws(s):// host: that wins over the
  // page's ?service=, which names the server phones arrive at.
  return browserServiceUrl(settings.host, pageValue("new URLSearchParams(location.search).get('service') || ''"),
                           pageValue("location.host"), pageValue("location.protocol") == "https:");
}

std::unique_ptr<netproto::ClientLink> makeWebSocketLink(const netproto::ConnectionSettings& settings) {
  if (!emscripten_websocket_is_supported()) return nullptr;
  std::string url = webServiceUrl(settings);
  EmscriptenWebSocketCreateAttributes attrs;
  emscripten_websocket_init_create_attributes(&attrs);
  attrs.url = url.c_str();
  attrs.protocols = nullptr;
  attrs.createOnMainThread = EM_TRUE;
  EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attrs);
  if (socket <= 0) return nullptr;
  return std::make_unique<WebSocketLink>(socket);
}

}  // namespace engine::net
#endif
