#include "screens/scene.h"

// The sentinel is made during static initialisation, so its card draws the first
// priority; the welcome screen then sets it to 0.
Node* root = new Node();
ClickCoord click_position = {{0, 0}, {0, 0}};
