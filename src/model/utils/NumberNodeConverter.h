#pragma once
// The number conversion of the save: the digit render nodes hung on a
// TmpNumberRoot become number nodes.

#include "model/RootNode.h"

namespace model {

// A digit is a render node of the model whose link 0 points at a
// TmpNumberRoot or at a node below one (a null link 0 is no digit). The
// digits of each TmpNumberRoot that share one material object become one
// number node (NumberNode::setDigits with the TmpNumberRoot's control
// records), hung on the TmpNumberRoot's parent and appended to the render-node
// list; the digits are then removed from the list (each place taken by the
// node last in the list at that moment), and every such TmpNumberRoot is taken
// out of the tree (it lives on while something else holds it). A
// level-of-detail node keeps the number and order of its children: a
// TmpNumberRoot directly under one gives its place to a new plain node of its
// name, and its number nodes hang on that node. Number nodes
// come in the order the TmpNumberRoots and, within one, the materials are
// first met along the render-node list.
//
// Returns false, changing nothing, when the model has no digit. Throws
// ko::ExtException, with the model unchanged, when a digit is not a plain
// render node ("Only render nodes can be digits."), its TmpNumberRoot has a
// child ("TmpNumberRoot must be childfree."), it has more than one link
// ("Number of control nodes must be == 1."), its TmpNumberRoot has no parent
// ("TmpNumberRoot must have a parent."), or the digits of one material do not
// make a number node ("Can't merge digits."); the first offending digit in
// list order decides. A render node without links throws std::out_of_range
// "invalid vector subscript".
bool numberNodeConverter(RootNode& root);

}  // namespace model
