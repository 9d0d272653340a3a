/*
 * Installs the rescue shutdown hook, initialises, then runs the welcome scene.
 */
#include "console/win32-API.h"
#include "platform/shutdown_hook.h"
#include "screens/scene.h"

int main() {
    platform::set_shutdown_hook(rescue_at_shutdown);
    initialize();
    scene_welcome();
}
