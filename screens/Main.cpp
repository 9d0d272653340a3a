#include "console/win32-API.h"
#include "screens/scene.h"

int main() {
    initialize();
    scene_welcome();
}
