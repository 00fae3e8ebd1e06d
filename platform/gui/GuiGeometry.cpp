#include "GuiGeometry.h"

namespace trelmon::gui {

bool clipLine(double& x0, double& y0, double& x1, double& y1, const CRect& box) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
    if (box.isEmpty()) return false;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    double t0 = 0.0;
    double t1 = 1.0;
    int edge0 = -1;  // the box edge that cut each end, if any
    int edge1 = -1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - box.left, box.right - x0, y0 - box.top, box.bottom - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            if (t > t1) return false;
            if (t > t0) {
                t0 = t;
                edge0 = i;
            }
        } else {
            if (t < t0) return false;
            if (t < t1) {
                t1 = t;
                edge1 = i;
            }
        }
    }
    const double ox = x0;
    const double oy = y0;
    // Far ends lose precision in the products: the cut ends lie in the box, so keep them there.
    auto inX = [&](double v) { return std::clamp(v, static_cast<double>(box.left), static_cast<double>(box.right)); };
    auto inY = [&](double v) { return std::clamp(v, static_cast<double>(box.top), static_cast<double>(box.bottom)); };
    x0 = inX(ox + t0 * dx);
    y0 = inY(oy + t0 * dy);
    x1 = inX(ox + t1 * dx);
    y1 = inY(oy + t1 * dy);
    // An end cut by an edge lies on it exactly, however far the original end was.
    const double edges[4] = {static_cast<double>(box.left), static_cast<double>(box.right), static_cast<double>(box.top),
                             static_cast<double>(box.bottom)};
    if (edge0 >= 0) (edge0 < 2 ? x0 : y0) = edges[edge0];
    if (edge1 >= 0) (edge1 < 2 ? x1 : y1) = edges[edge1];
    return true;
}

}  // namespace trelmon::gui
