#include "console/win32-API.h"
#include "platform/way_out.h"
#include "screens/scene.h"

int main() {
    platform::on_way_out(rescue_at_way_out);
    initialize();
    scene_welcome();
}
