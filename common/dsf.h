/*
 * dsf.h: disjoint-set forests over 0 .. n-1 stored in a bare int array,
 * with the extended form that also records whether each element is the
 * same as or the inverse of its class's canonical element.
 */
#ifndef ORVANIX_DSF_H
#define ORVANIX_DSF_H

int *snew_dsf(int size);
void dsf_init(int *dsf, int size);
int dsf_canonify(int *dsf, int index);
void dsf_merge(int *dsf, int v1, int v2);
int dsf_size(int *dsf, int index);
int edsf_canonify(int *dsf, int index, int *inverse);
void edsf_merge(int *dsf, int v1, int v2, int inverse);

#endif
