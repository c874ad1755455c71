/*
 * Wraps plain pixel buffers as OpenCV matrices and runs image filters on them. Every exported
 * function passes its work as a lambda to Guarded, which checks the two images, builds the views
 * and turns any exception into 0, so none crosses the C boundary.
 */
#include "display/opencv/filters.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// The matrix borrows the caller's memory and frees nothing, so the buffer must outlive it.
cv::Mat View(const FilterImage* image) {
  return cv::Mat(image->height, image->width, image->channels == 4 ? CV_8UC4 : CV_8UC3, image->pixels,
                 image->stride);
}

// Runs f on views of in and out; OpenCV writes into out's own rows (it has their size and type).
template <typename F>
int Guarded(const FilterImage* in, FilterImage* out, F&& f) {
  if (!in || !out || in->channels != out->channels) return 0;
  try {
    const cv::Mat source = View(in);
    cv::Mat target = View(out);
    f(source, target);
    return target.data == out->pixels ? 1 : 0;  // a result OpenCV had to put elsewhere is refused
  } catch (...) {
    return 0;
  }
}

}  // namespace

extern "C" {

int MorowaFilterResize(const FilterImage* in, FilterImage* out) {
  return Guarded(in, out, [&](const cv::Mat& source, cv::Mat& target) {
    // Growth on one side only, such as 100x50 to 200x50, still goes by area.
    const bool grows = in->width < out->width && in->height < out->height;
    cv::resize(source, target, target.size(), double(out->width) / in->width,
               double(out->height) / in->height, grows ? cv::INTER_CUBIC : cv::INTER_AREA);
  });
}

int MorowaFilterRotateScale(const FilterImage* in, FilterImage* out, double centreX, double centreY,
                            double angle, double scale, double shiftX, double shiftY) {
  return Guarded(in, out, [&](const cv::Mat& source, cv::Mat& target) {
    cv::Mat m;
    // The matrix comes as doubles and is turned to floats to match shift; its third column holds
    // the movement that the shift adds to.
    cv::getRotationMatrix2D(cv::Point2f(float(centreX), float(centreY)), angle, scale).convertTo(m, CV_32F);
    cv::Mat shift = cv::Mat::zeros(2, 3, CV_32F);
    shift.at<float>(0, 2) = float(shiftX);
    shift.at<float>(1, 2) = float(shiftY);
    m = m + shift;
    cv::warpAffine(source, target, m, target.size(), scale < 1 ? cv::INTER_AREA : cv::INTER_CUBIC,
                   cv::BORDER_CONSTANT, cv::Scalar::all(0));
  });
}

int MorowaFilterBox(const FilterImage* in, FilterImage* out, int aperture) {
  return Guarded(in, out, [&](const cv::Mat& source, cv::Mat& target) {
    // Depth -1 keeps the source's, and the point (-1, -1) centres the box.
    cv::boxFilter(source, target, -1, cv::Size(aperture, aperture), cv::Point(-1, -1), true,
                  cv::BORDER_REPLICATE);
  });
}

int MorowaFilter3x3(const FilterImage* in, FilterImage* out, const float kernel[9]) {
  return Guarded(in, out, [&](const cv::Mat& source, cv::Mat& target) {
    cv::Mat k(3, 3, CV_32F);
    // filter2D does not flip the kernel: entry 0 weighs the upper left neighbour.
    for (int i = 0; i < 9; ++i) k.at<float>(i / 3, i % 3) = kernel[i];
    cv::filter2D(source, target, -1, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
  });
}

}  // extern "C"
