#pragma once

#include <gio/gio.h>

#include <atomic>
#include <string>
#include <thread>

#include "Eventually.h"

namespace mivora::platformtest {

// A desktop service of the test's own on a private bus: one object with one interface, under a
// well-known name, answering on its own thread and main context from construction (the name is
// held when the constructor returns) until destruction (the connection is closed, so the name
// is gone at once). `handlers` are called on that thread with `owner` as their user data.
class BusService {
 public:
  struct Object {
    const char* name;           // the well-known name: "org.freedesktop.ScreenSaver"
    const char* path;           // the object's path: "/org/freedesktop/ScreenSaver"
    const char* introspection;  // "<node><interface …>…</interface></node>"
    GDBusInterfaceVTable handlers;
    void* owner;
  };

  BusService(const std::string& address, Object object) : object_(object) {
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    thread_ = std::thread([this] { serve(); });
    eventually([this] { return ready_.load(); });
  }
  ~BusService() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;

  // Sends the signal from the object and returns once it has left this connection.
  void emit(const char* interface, const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(bus_, nullptr, object_.path, interface, signal, parameters,
                                  nullptr);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

 private:
  void serve() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(object_.introspection, nullptr);
    g_dbus_connection_register_object(bus_, object_.path, node->interfaces[0], &object_.handlers,
                                      object_.owner, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", object_.name, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    ready_ = true;
    g_main_loop_run(loop_);
    g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(context);
    g_main_loop_unref(loop_);
    g_main_context_unref(context);
  }

  const Object object_;
  std::atomic<bool> ready_ = false;
  GDBusConnection* bus_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace mivora::platformtest
