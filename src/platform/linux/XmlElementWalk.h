#pragma once

#include <pugixml.hpp>
#include <utility>

// Visits the elements below a node in document order without recursion: a file nests as deep
// as its writer likes, and one level of the native stack per level would let a few hundred
// bytes of compressed XML overflow it.
namespace mivora::XmlElementWalk {

// `enter(element)` sees each element first and answers whether to visit its children;
// `leave(element)` sees it once those are done (also when they were skipped).
template <typename Enter, typename Leave>
void forEachElement(const pugi::xml_node& root, Enter&& enter, Leave&& leave) {
  pugi::xml_node node = root.first_child();
  while (node) {
    const bool isElement = node.type() == pugi::node_element;
    if (isElement && enter(node) && node.first_child()) {
      node = node.first_child();
      continue;
    }
    // Leave the node and every enclosing element it was the last child of.
    while (node != root) {
      if (node.type() == pugi::node_element) leave(node);
      if (node.next_sibling()) break;
      node = node.parent();
    }
    node = node == root ? pugi::xml_node() : node.next_sibling();
  }
}

template <typename Enter>
void forEachElement(const pugi::xml_node& root, Enter&& enter) {
  forEachElement(root, std::forward<Enter>(enter), [](const pugi::xml_node&) {});
}

}  // namespace mivora::XmlElementWalk
