#include "notifier_state.hpp"

namespace notifier {

// Binds the platform and fixes the window class name from a constant text.
Notifier::Notifier(NotifierPlatform& platform_interface)
    : platform(platform_interface),
      window_class_name(checker::widen("e48e2be7-451e-48e5-8889-8c97c1485340")) {}

} // namespace notifier
