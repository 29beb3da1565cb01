#pragma once
#include "numbers/single.hpp"

// Draws the die face for value (1-6) as a 20 x 9 box with square pips, its top-left
// corner at programState.faceRow / faceColumn, in the colour already set. Any other value
// draws nothing. Leaves the cursor at column 1 of the row below the face.
void drawFace(Single value);
