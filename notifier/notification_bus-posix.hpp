// The client side of org.freedesktop.Notifications on the session bus: it shows and closes
// notifications and hands the server's signals on as events. The connection is made on first use
// and is private to this object. Each notification is known by a number of this object's own and
// belongs to the owner of the service's name that showed it: only that owner's signals about it
// are heard, and when that owner leaves the bus (or the name passes to another) the notification
// is reported closed, since nobody is left to close it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace notifier {

struct NotificationRequest {
    std::string app_name;
    std::string app_icon;
    std::string summary;
    std::string body;
    // Pairs of action key and label.
    std::vector<std::pair<std::string, std::string>> actions;
    std::string image_path;
    bool suppress_sound = false;
    bool resident = false;
    std::optional<std::uint8_t> urgency;
    // Milliseconds; -1 leaves it to the server, 0 never expires.
    std::int32_t expire_timeout = -1;
};

struct BusEvent {
    enum class Kind { action_invoked, closed, disconnected };
    Kind kind = Kind::closed;
    // The number notify returned for the notification (not the server's id).
    std::uint32_t id = 0;
    std::string action_key;
    // NotificationClosed's reason: 1 expired, 2 dismissed, 3 closed by a call, 4 undefined.
    std::uint32_t reason = 0;
};

constexpr std::uint32_t kClosedByCall = 3;
// The reason reported for a notification whose server left the bus or gave the name up.
constexpr std::uint32_t kClosedUndefined = 4;
// How long a call waits for the server's answer, in milliseconds: a server that keeps the name
// but never answers fails the call instead of holding the notifier.
constexpr int kCallTimeoutMs = 10000;

class NotificationBus {
public:
    // The sink receives every event; it runs from the GLib main loop and must not throw.
    explicit NotificationBus(std::function<void(const BusEvent&)> sink);
    ~NotificationBus();
    NotificationBus(const NotificationBus&) = delete;
    NotificationBus& operator=(const NotificationBus&) = delete;

    // The number of the new notification, or nullopt when there is no session bus or no server
    // (error then tells which: ENOTCONN or EIO).
    std::optional<std::uint32_t> notify(const NotificationRequest& request, std::uint32_t& error);
    // Asks the server that showed it to close it; false when it is gone already or the call
    // fails. No event follows for it.
    bool close(std::uint32_t id);

private:
    struct Connection;
    // A notification on screen: our number, the unique name of the owner that showed it and
    // that owner's id for it.
    struct Shown {
        std::uint32_t id;
        std::string owner;
        std::uint32_t server_id;
    };
    bool connect();
    // Hands a server's signal on for each of our notifications it concerns.
    void route(const std::string& sender, std::uint32_t server_id, BusEvent event);
    void owner_lost(const std::string& owner);
    void disconnected();

    std::function<void(const BusEvent&)> sink_;
    std::unique_ptr<Connection> connection_;
    std::vector<Shown> shown_;
    std::uint32_t last_id_ = 0;
};

} // namespace notifier
