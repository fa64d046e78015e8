/*
 * Builds a page's grid table. Every box edge and the origin go into sorted column and row edges.
 * Each row interval is then walked cell by cell: uncovered cells merge into runs, and a cell is
 * written only where a box's top-left corner sits, with spans counted over the edges.
 */
#include "runtime/output/sdlayout.h"

#include <algorithm>

namespace reports {

namespace {

// Inserts at the sorted position unless the value is already there, so the edges stay sorted and
// distinct.
void AddEdge(std::vector<int>& edges, int value) {
  auto at = std::lower_bound(edges.begin(), edges.end(), value);
  if (at == edges.end() || *at != value) edges.insert(at, value);
}

// The number of edges from index on that lie before limit.
int Span(const std::vector<int>& edges, size_t from, int limit) {
  int n = 0;
  for (size_t k = from; k < edges.size() && edges[k] < limit; ++k) ++n;
  return n;
}

}  // namespace

TGrid LayoutGrid(const std::vector<TRect>& boxes, TPoint origin) {
  TGrid grid;
  AddEdge(grid.X, origin.x);
  AddEdge(grid.Y, origin.y);
  for (const TRect& r : boxes) {
    AddEdge(grid.X, r.left);
    AddEdge(grid.X, r.right);
    AddEdge(grid.Y, r.top);
    AddEdge(grid.Y, r.bottom);
  }
  for (size_t j = 0; j + 1 < grid.Y.size(); ++j) {
    std::vector<TGridCell>& row = grid.Rows.emplace_back();
    const int y = grid.Y[j];
    int empty = 0;
    auto flush = [&] {
      if (empty > 0) row.push_back({empty, -1, 0, 0, 0});
      empty = 0;
    };
    for (size_t i = 0; i + 1 < grid.X.size(); ++i) {
      const int x = grid.X[i];
      // The first box in body order wins, so a later overlapping box never covers this point.
      auto cover = std::find_if(boxes.begin(), boxes.end(), [&](const TRect& r) {
        return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
      });
      if (cover == boxes.end()) {
        ++empty;
        continue;
      }
      flush();
      // This point belongs to a box that began further left or higher up, so it is spanned and
      // gets no cell of its own.
      if (cover->left != x || cover->top != y) continue;
      // With X {0, 5, 10}, a box from 0 to 10 at i 0 counts edges 0 and 5, so ColSpan is 2.
      row.push_back({0, int(cover - boxes.begin()), Span(grid.X, i, cover->right), Span(grid.Y, j, cover->bottom),
                     int(i)});
    }
    flush();
  }
  return grid;
}

}  // namespace reports
