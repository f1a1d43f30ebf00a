#pragma once

namespace lumova::service {

class Router;
class ServiceState;

// /api/user/notifications (pages of 20, newest first, `before` inclusive so that notifications
// sharing a time are never skipped), its unread count and mark-read. Each user gets the demo
// notifications on first use. Control: /control/unread-count pins the count a test wants to see,
// /control/notifications/reset brings back the demo set. Add before any other route of the same
// paths: the first matching route answers.
void addNotificationRoutes(Router& router, ServiceState& state);

}  // namespace lumova::service
