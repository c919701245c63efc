#pragma once
// What the networks' own layers (vision_layers.cpp, vision_convolution.cpp,
// vision_plane_layers.cpp) share: whether they are made, their one blob in and out, and the
// factories that make each kind or leave it to OpenCV. Only those sources include this.
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

namespace k58::vision::layers {

// Whether our own layers are made (useOwnLayers).
bool ownLayersOn();

// The one float blob a layer of ours reads and the one it writes (headers over OpenCV's data).
void oneInOneOut(cv::InputArrayOfArrays inputsArr, cv::OutputArrayOfArrays outputsArr, cv::Mat& in, cv::Mat& out);

// Each kind's layer: ours where it takes the parameters and our layers are on, OpenCV's otherwise.
cv::Ptr<cv::dnn::Layer> convolution(cv::dnn::LayerParams& params);
cv::Ptr<cv::dnn::Layer> padding(cv::dnn::LayerParams& params);
cv::Ptr<cv::dnn::Layer> resize(cv::dnn::LayerParams& params);
cv::Ptr<cv::dnn::Layer> pooling(cv::dnn::LayerParams& params);
cv::Ptr<cv::dnn::Layer> hardSwish(cv::dnn::LayerParams& params);

}  // namespace k58::vision::layers
