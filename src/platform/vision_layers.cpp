// The networks' own layers, put in place of OpenCV's (vision_convolution.cpp for the
// convolutions, vision_plane_layers.cpp for padding, enlargement, plane means and hard swish).
#include "platform/vision_internal.h"
#include "platform/vision_layers_internal.h"

#include <atomic>
#include <utility>
#include <vector>

#include <opencv2/dnn.hpp>
#include <opencv2/dnn/layer.details.hpp>

namespace k58::vision {

namespace {

std::atomic<bool> ownLayers = true;

}  // namespace

bool layers::ownLayersOn() { return ownLayers.load(); }

// The one float blob a layer of ours reads and the one it writes (headers over OpenCV's data).
void layers::oneInOneOut(cv::InputArrayOfArrays inputsArr, cv::OutputArrayOfArrays outputsArr, cv::Mat& in, cv::Mat& out) {
    std::vector<cv::Mat> inputs, outputs;
    inputsArr.getMatVector(inputs);
    outputsArr.getMatVector(outputs);
    CV_Assert(inputs.size() == 1 && outputs.size() == 1 && inputs[0].type() == CV_32F && outputs[0].type() == CV_32F);
    in = inputs[0];
    out = outputs[0];
}

void installOwnLayers() {
    static const bool installed = [] {
        // OpenCV registers its own layers when its first network is made: ours go on top.
        cv::dnn::Net first;
        (void)first;
        cv::dnn::LayerFactory::registerLayer("Convolution", layers::convolution);
        cv::dnn::LayerFactory::registerLayer("Padding", layers::padding);
        cv::dnn::LayerFactory::registerLayer("Resize", layers::resize);
        cv::dnn::LayerFactory::registerLayer("Pooling", layers::pooling);
        cv::dnn::LayerFactory::registerLayer("HardSwish", layers::hardSwish);
        return true;
    }();
    (void)installed;
}

bool useOwnLayers(bool use) { return ownLayers.exchange(use); }

}  // namespace k58::vision
