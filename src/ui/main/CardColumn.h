#pragma once

// The column of task cards inside the card list's scroll area.

class QScrollArea;
class QVBoxLayout;

// Puts a new column into `scroll` (which resizes it to its view) and returns its layout: the cards
// go above its stretch. The column grows as soon as its cards need more height than it has, rather
// than when the scroll area next looks at it: until then the layout squeezed every card below its
// height, and five cards growing as their copies start laid the whole column out again for each.
QVBoxLayout *addCardColumn(QScrollArea &scroll);
