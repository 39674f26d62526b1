#pragma once
// Progress of the DVD authoring library: a small sink of its own, and the
// mapper that gives a sub-step a share of its parent's range.

class IStatusUpdate {
public:
    virtual ~IStatusUpdate() = default;
    // Non-zero to go on, zero to stop.
    virtual int SetProgress(int value) = 0;
    virtual double GetValue() = 0;
    virtual void Notify(int code) = 0;
};

// Maps 0..100 of a sub-step onto `scale` of the parent's range, starting where
// the parent stood when this object was made, so sub-steps made one after
// another continue where the previous one ended.
class CSubStatus : public IStatusUpdate {
public:
    CSubStatus(IStatusUpdate* parent, double scale);

    int SetProgress(int value) override;
    double GetValue() override { return m_last; }
    void Notify(int code) override;

private:
    IStatusUpdate* m_parent;
    double m_scale;
    double m_offset;
    int m_last = 0;
};
