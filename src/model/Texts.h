#pragma once
// The system's own texts that the script sees (exception messages, build
// problems and repr fallbacks) and that more than one place gives. They are
// spelled exactly as here: "Vetex" and "Vetices" are misspelt in the texts the
// system has always given, and scripts and stored logs match them, so the
// misspellings stay.

namespace model::texts {

// Checks of the model, its save passes and its writers.
inline constexpr char kMaterialNotSet[] = "Material of render node isn't set.";
inline constexpr char kCantCreateNode[] = "Can't create model::Node.";
inline constexpr char kCantCreateRenderNode[] = "Can't create model::RenderNode.";
inline constexpr char kRootNotSet[] = "Root node isn't set.";
inline constexpr char kUnknownNode[] = "Unknown node.";
inline constexpr char kConnectorOnLod[] = "Remove connectors from lods.";
inline constexpr char kUnsupportedNode[] = "Unsupported node.";

// Builds of the script's nodes and blocks. kVertexAttributeNotSet and
// kControlNodeNotSet are format strings: the attribute's semantic name, the
// node's name.
inline constexpr char kIndicesNotSet[] = "Indices aren't set.";
inline constexpr char kVertexAttributeNotSet[] = "Vetex attribute {} isn't set.";
inline constexpr char kPositionsNotSet[] = "Vetices positions aren't set.";
inline constexpr char kColorNotSet[] = "Color not set.";
inline constexpr char kControlNodeNotSet[] = "Control node isn't set. Node: {}.";
inline constexpr char kNonFiniteControls[] = "Non-finite value in controls.";
inline constexpr char kPureVirtualCall[] = "Calling pure virtual function.";

// What the script's objects show for a model node they do not hold.
inline constexpr char kEmptyNode[] = "EMPTY_NODE";

}  // namespace model::texts
