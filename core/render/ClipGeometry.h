#pragma once

// Turns a clip's placement as callers give it (fractions of the frame from
// its centre, a zoom of 1 = the crop fitted by the fit mode, half turns)
// into the warp's units (pixels from the canvas centre, radians), and back.

#include "platform/win/Types.h"

class CClipCanvas;
class CFrameSrc;

class CClipGeometry {
public:
    // fitMode: 0 or 1 contain, 2 cover, 3 stretch, 4 reference height
    // (fitRef lines, 0 = the output height). alignMode 0 centres; with 1 a
    // position of +-0.5 puts the picture's edge on the frame's edge, with 2
    // just outside it.
    CClipGeometry(CClipCanvas* canvas, CFrameSrc* source, double pixelAspect, int fitMode,
                  int fitRef, int alignMode);

    void SetFit(int mode, int ref);
    void SetAlign(int mode);
    void UpdateAll();

    void ToInternal(double* sx, double* sy, double* x, double* y, double* rotation) const;
    void ToUser(double* sx, double* sy, double* x, double* y, double* rotation) const;

    double GetFitX() const { return m_fitX; }
    double GetFitY() const { return m_fitY; }
    int GetPosX() const { return m_posX; }
    int GetPosY() const { return m_posY; }
    double GetBaseAngle() const { return m_baseAngle; }
    // Bit 0 of the source's orientation code: the picture is turned a quarter.
    bool SourceTurned() const;

private:
    void UpdateFit();
    void UpdatePosFactors();
    void UpdateBaseAngle();

    int m_width;
    int m_height;
    int m_canvasBottomUp;
    double m_pixelAspect;
    CFrameSrc* m_source;
    int m_fitMode;
    int m_fitRef;
    int m_alignMode;
    double m_fitX = 0;
    double m_fitY = 0;
    int m_posX = 0;
    int m_posY = 0;
    double m_baseAngle = 0;
};

// Radians an orientation code turns the picture by (counter-clockwise as seen).
double OrientationAngle(int code);
