var desc='<p style="text-align:center">法式浪漫 温柔一夏</p><table background="{{base}}/img/0102_desc1.jpg"><tr><td>面料：雪纺</td></tr></table><p><img src=\'{{base}}/img/0102_desc2.jpg\'></p>';
