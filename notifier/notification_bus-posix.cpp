#include "notification_bus-posix.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <gio/gio.h>
#include <mutex>
#include <thread>

namespace notifier {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

struct ErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
struct VariantUnref {
    void operator()(GVariant* value) const noexcept { g_variant_unref(value); }
};
struct ObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
struct TextFree {
    void operator()(gchar* text) const noexcept { g_free(text); }
};

using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
using MessagePtr = std::unique_ptr<GDBusMessage, ObjectUnref>;

void deliver(const std::function<void(const BusEvent&)>& sink, const BusEvent& event) {
    try {
        sink(event);
    } catch (...) {
        // Nothing may unwind through GLib's frames; the event is lost.
    }
}

// Cancels an operation that has not ended within a time: GDBus bounds neither the connection's
// handshake nor a socket that accepts and then stays silent (a stopped bus daemon).
class Deadline {
public:
    Deadline(GCancellable* cancellable, std::chrono::milliseconds limit)
        : watchdog_([this, cancellable, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!ended_.wait_for(lock, limit, [this] { return done_; })) {
                  g_cancellable_cancel(cancellable);
              }
          }) {}
    ~Deadline() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        watchdog_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watchdog_; // last: it starts once the rest is there
};

// Whether the server reads markup in bodies (its "body-markup" capability). A server that does
// not answer is taken to read it: escaped text then shows an entity at worst, where unescaped text
// from version.json could be read as markup.
bool server_reads_body_markup(GDBusConnection* bus) {
    VariantPtr reply(g_dbus_connection_call_sync(
        bus, kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr));
    if (!reply) {
        return true;
    }
    VariantPtr capabilities(g_variant_get_child_value(reply.get(), 0));
    const gchar* capability = nullptr;
    GVariantIter iter;
    g_variant_iter_init(&iter, capabilities.get());
    bool found = false;
    while (g_variant_iter_next(&iter, "&s", &capability)) {
        found = found || g_strcmp0(capability, "body-markup") == 0;
    }
    return found;
}

// The body as the server is to show it: plain text, escaped when the server reads markup. The
// summary is plain text by the protocol and goes as it is.
std::string plain_body(const std::string& body, bool server_reads_markup) {
    if (!server_reads_markup) {
        return body;
    }
    std::unique_ptr<gchar, TextFree> escaped(
        g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size())));
    return escaped.get();
}

GVariant* build_notify_arguments(const NotificationRequest& request, const std::string& body) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    for (const auto& [key, label] : request.actions) {
        g_variant_builder_add(&actions, "s", key.c_str());
        g_variant_builder_add(&actions, "s", label.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (!request.image_path.empty()) {
        g_variant_builder_add(&hints, "{sv}", "image-path",
                              g_variant_new_string(request.image_path.c_str()));
    }
    if (request.suppress_sound) {
        g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
    }
    if (request.resident) {
        g_variant_builder_add(&hints, "{sv}", "resident", g_variant_new_boolean(TRUE));
    }
    if (request.urgency) {
        g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(*request.urgency));
    }
    return g_variant_new("(susssasa{sv}i)", request.app_name.c_str(), 0u, request.app_icon.c_str(),
                         request.summary.c_str(), body.c_str(), &actions, &hints,
                         request.expire_timeout);
}

} // namespace

// The private connection with its signal subscriptions and its closed-signal handler, all released
// before the connection itself. The GLib callbacks reach the bus through it.
struct NotificationBus::Connection {
    NotificationBus* client = nullptr;
    std::unique_ptr<GDBusConnection, ObjectUnref> bus;
    guint action_subscription = 0;
    guint closed_subscription = 0;
    guint owner_subscription = 0;
    gulong disconnect_handler = 0;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        g_signal_handler_disconnect(bus.get(), disconnect_handler);
        g_dbus_connection_signal_unsubscribe(bus.get(), action_subscription);
        g_dbus_connection_signal_unsubscribe(bus.get(), closed_subscription);
        g_dbus_connection_signal_unsubscribe(bus.get(), owner_subscription);
        g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    }

    static void on_signal(GDBusConnection* /*bus*/, const gchar* sender, const gchar* /*path*/,
                          const gchar* /*interface*/, const gchar* signal, GVariant* parameters,
                          gpointer user_data) {
        BusEvent event;
        std::uint32_t server_id = 0;
        if (g_strcmp0(signal, "ActionInvoked") == 0 &&
            g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
            const gchar* key = nullptr;
            g_variant_get(parameters, "(u&s)", &server_id, &key);
            event.kind = BusEvent::Kind::action_invoked;
            event.action_key = key;
        } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
                   g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
            g_variant_get(parameters, "(uu)", &server_id, &event.reason);
            event.kind = BusEvent::Kind::closed;
        } else {
            return;
        }
        static_cast<Connection*>(user_data)->client->route(sender != nullptr ? sender : "",
                                                           server_id, std::move(event));
    }

    static void on_owner_changed(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                 const gchar* /*path*/, const gchar* /*interface*/,
                                 const gchar* /*signal*/, GVariant* parameters,
                                 gpointer user_data) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) {
            return;
        }
        const gchar* name = nullptr;
        const gchar* old_owner = nullptr;
        const gchar* new_owner = nullptr;
        g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
        if (g_strcmp0(name, kService) == 0 && old_owner[0] != '\0') {
            static_cast<Connection*>(user_data)->client->owner_lost(old_owner);
        }
    }

    static void on_closed(GDBusConnection* /*bus*/, gboolean /*remote_peer_vanished*/,
                          GError* /*error*/, gpointer user_data) {
        static_cast<Connection*>(user_data)->client->disconnected();
    }
};

NotificationBus::NotificationBus(std::function<void(const BusEvent&)> sink)
    : sink_(std::move(sink)) {}

NotificationBus::~NotificationBus() = default;

bool NotificationBus::connect() {
    if (connection_) {
        return true;
    }
    GError* raw_error = nullptr;
    std::unique_ptr<gchar, TextFree> address(
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    ErrorPtr error(raw_error);
    if (!address) {
        return false;
    }
    const auto flags =
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    const std::unique_ptr<GCancellable, ObjectUnref> cancellable(g_cancellable_new());
    std::unique_ptr<GDBusConnection, ObjectUnref> bus;
    {
        const Deadline deadline(cancellable.get(), std::chrono::milliseconds(kCallTimeoutMs));
        bus.reset(g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr,
                                                         cancellable.get(), &raw_error));
    }
    error.reset(raw_error);
    if (!bus) {
        return false;
    }
    auto connection = std::make_unique<Connection>();
    GDBusConnection* handle = bus.get();
    connection->client = this;
    connection->bus = std::move(bus);
    // Only the owner of the service's name speaks for the notifications; the subscriptions are
    // made before the first call, so that no change of owner after it can go unseen.
    connection->action_subscription = g_dbus_connection_signal_subscribe(
        handle, kService, kInterface, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        Connection::on_signal, connection.get(), nullptr);
    connection->closed_subscription = g_dbus_connection_signal_subscribe(
        handle, kService, kInterface, "NotificationClosed", kPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, Connection::on_signal, connection.get(), nullptr);
    connection->owner_subscription = g_dbus_connection_signal_subscribe(
        handle, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
        "/org/freedesktop/DBus", kService, G_DBUS_SIGNAL_FLAGS_NONE, Connection::on_owner_changed,
        connection.get(), nullptr);
    connection->disconnect_handler =
        g_signal_connect(handle, "closed", G_CALLBACK(Connection::on_closed), connection.get());
    connection_ = std::move(connection);
    return true;
}

namespace {

// The numbers of the notifications that match; forgotten as well when forget is set.
template <typename Record, typename Match>
std::vector<std::uint32_t> numbers_of(std::vector<Record>& shown, Match match, bool forget) {
    std::vector<std::uint32_t> numbers;
    for (const Record& record : shown) {
        if (match(record)) {
            numbers.push_back(record.id);
        }
    }
    if (forget) {
        shown.erase(std::remove_if(shown.begin(), shown.end(), match), shown.end());
    }
    return numbers;
}

} // namespace

void NotificationBus::route(const std::string& sender, std::uint32_t server_id, BusEvent event) {
    // A closed notification is forgotten before anyone hears of it.
    const auto concerned = numbers_of(
        shown_,
        [&](const Shown& shown) { return shown.owner == sender && shown.server_id == server_id; },
        event.kind == BusEvent::Kind::closed);
    for (const std::uint32_t id : concerned) {
        event.id = id;
        deliver(sink_, event);
    }
}

void NotificationBus::owner_lost(const std::string& owner) {
    const auto lost = numbers_of(
        shown_, [&](const Shown& shown) { return shown.owner == owner; }, true);
    for (const std::uint32_t id : lost) {
        BusEvent event;
        event.kind = BusEvent::Kind::closed;
        event.id = id;
        event.reason = kClosedUndefined;
        deliver(sink_, event);
    }
}

void NotificationBus::disconnected() {
    shown_.clear();
    BusEvent event;
    event.kind = BusEvent::Kind::disconnected;
    deliver(sink_, event);
}

std::optional<std::uint32_t> NotificationBus::notify(const NotificationRequest& request,
                                                     std::uint32_t& error) {
    if (!connect()) {
        error = ENOTCONN;
        return std::nullopt;
    }
    GDBusConnection* bus = connection_->bus.get();
    const std::string body = plain_body(request.body, server_reads_body_markup(bus));
    // A message of our own rather than a plain call: the answer names the owner that showed
    // the notification.
    const MessagePtr message(g_dbus_message_new_method_call(kService, kPath, kInterface, "Notify"));
    g_dbus_message_set_body(message.get(), build_notify_arguments(request, body));
    GError* raw_error = nullptr;
    const MessagePtr reply(g_dbus_connection_send_message_with_reply_sync(
        bus, message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr,
        &raw_error));
    ErrorPtr call_error(raw_error);
    GVariant* answer = reply ? g_dbus_message_get_body(reply.get()) : nullptr;
    const gchar* owner = reply ? g_dbus_message_get_sender(reply.get()) : nullptr;
    if (!reply ||
        g_dbus_message_get_message_type(reply.get()) != G_DBUS_MESSAGE_TYPE_METHOD_RETURN ||
        answer == nullptr || !g_variant_is_of_type(answer, G_VARIANT_TYPE("(u)")) ||
        owner == nullptr) {
        error = EIO;
        return std::nullopt;
    }
    std::uint32_t server_id = 0;
    g_variant_get(answer, "(u)", &server_id);
    shown_.push_back(Shown{++last_id_, owner, server_id});
    return last_id_;
}

bool NotificationBus::close(std::uint32_t id) {
    const auto found = std::find_if(shown_.begin(), shown_.end(),
                                    [id](const Shown& shown) { return shown.id == id; });
    if (!connection_ || found == shown_.end()) {
        return false;
    }
    const Shown shown = *found;
    shown_.erase(found);
    // Addressed to the owner that showed it: after a change of owner the call fails instead of
    // closing someone else's notification that happens to have the same id.
    VariantPtr reply(g_dbus_connection_call_sync(
        connection_->bus.get(), shown.owner.c_str(), kPath, kInterface, "CloseNotification",
        g_variant_new("(u)", shown.server_id), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
        nullptr, nullptr));
    return reply != nullptr;
}

} // namespace notifier
