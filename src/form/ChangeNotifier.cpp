#include "form/ChangeNotifier.h"

#include <algorithm>

namespace tavo {

int ChangeNotifier::add(ChangeListener listener) {
  entries_.push_back({next_id_, std::move(listener)});
  return next_id_++;
}

void ChangeNotifier::remove(int id) {
  for (Entry& e : entries_)
    if (e.id == id) e.listener = nullptr;
  if (depth_ == 0) std::erase_if(entries_, [](const Entry& e) { return !e.listener; });
}

void ChangeNotifier::notify(std::string_view name) {
  ++depth_;
  // By index and through a copy: a listener may add or remove listeners while it runs.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    ChangeListener listener = entries_[i].listener;
    if (listener) listener(name);
  }
  if (--depth_ == 0) std::erase_if(entries_, [](const Entry& e) { return !e.listener; });
}

}  // namespace tavo
